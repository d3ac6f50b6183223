/*
 * Holds the game's texts as constant rows of key, English and Chinese, and finds a row by its key.
 * A lookup goes from localized to gameText, which searches an index of row pointers sorted by key,
 * and then picks the column of the language. The index is built on the first lookup and never
 * changes, while the table itself stays grouped by screen. The one-argument localized reads the
 * manager's current language at each call, so a caller that keeps the returned string must ask
 * again after the language changes.
 */
#include "localisation/GameTexts.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace cs {

namespace {

// Keys are grouped by the screen that shows them. A text the game's design
// gives keeps its literal; where a Chinese literal read wrong it was replaced
// (the stage "STOCK" was "存库", a warehouse's stock: now "原厂", factory).
constexpr GameText kTexts[] = {
    // The showroom.
    {"showroom.buy", "BUY", "购买"},
    {"showroom.notEnough", "NOT ENOUGH MONEY", "金钱不足"},
    {"showroom.select", "SELECT", "选择"},
    {"showroom.selected", "SELECTED", "已选中"},
    {"showroom.testDrive", "TEST DRIVE", "试驾"},

    // The garage menu.
    {"menu.upgrades", "UPGRADES", "升级"},
    {"menu.tuning", "TUNING", "调校"},
    {"menu.paint", "PAINT", "喷漆"},
    {"menu.race", "RACE", "比赛"},
    {"menu.options", "OPTIONS", "设置"},
    {"menu.exit", "EXIT", "退出"},

    // What every garage panel shows.
    {"panel.close", "CLOSE", "关闭"},
    {"panel.car", "CAR: ", "车辆: "},

    // Upgrades.
    {"upgrades.title", "UPGRADES", "升级"},
    {"upgrades.ENGINE", "ENGINE", "引擎"},
    {"upgrades.TURBO", "TURBO", "涡轮"},
    {"upgrades.TRANSMISSION", "GEARBOX", "变速箱"},
    {"upgrades.BRAKES", "BRAKES", "刹车"},
    {"upgrades.WEIGHT", "WEIGHT", "重量"},
    {"upgrades.buy", "BUY", "购买"},
    {"upgrades.notEnough", "NOT ENOUGH", "金钱不足"},
    {"stage.0", "STOCK", "原厂"},
    {"stage.1", "STREET", "道路"},
    {"stage.2", "RACING", "竞赛"},
    {"stage.3", "PRO", "职业"},

    // Tuning: each label is the prefix, the number and a unit.
    {"tuning.title", "TUNING", "调校"},
    {"tuning.TURBOPSI", "TURBO: ", "涡轮: "},
    {"tuning.noTurbo", "TURBO: NO TURBO", "涡轮: 无涡轮"},
    {"tuning.FRONTCAMBER", "FRONT CAMBER: ", "前部 外倾: "},
    {"tuning.REARCAMBER", "REAR CAMBER: ", "后部 外倾: "},
    {"tuning.BRAKEPRESSURE", "BRAKE PRESSURE: ", "制动器 压力: "},
    {"tuning.BRAKEBIAS", "BRAKE BALANCE: ", "制动器 平衡: "},
    {"tuning.FRONTOFFSET", "FRONT OFFSET: ", "前部 偏移: "},
    {"tuning.REAROFFSET", "REAR OFFSET: ", "后部 偏移: "},
    {"tuning.FRONTSUSPENSION", "FRONT HEIGHT: ", "前部 高度: "},
    {"tuning.REARSUSPENSION", "REAR HEIGHT: ", "后部 高度: "},

    // Paint.
    {"paint.title", "PAINT", "喷漆"},
    {"paint.body", "BODY", "车身"},
    {"paint.rims", "RIMS", "轮毂"},
    {"paint.matte", "MATTE", "哑光"},
    {"paint.gloss", "GLOSS", "亮光"},
    {"paint.metallic", "METALLIC", "金属"},
    {"paint.chrome", "CHROME", "镀铬"},
    {"paint.keep", "+ KEEP", "+ 保存"},

    // Options.
    {"options.title", "OPTIONS", "设置"},
    {"options.gearbox", "GEARBOX", "变速箱"},
    {"options.automatic", "AUTOMATIC", "自动"},
    {"options.manual", "MANUAL", "手动"},
    {"options.graphics", "GRAPHICS", "画质"},
    {"options.high", "HIGH", "高"},
    {"options.medium", "MEDIUM", "中"},
    {"options.low", "LOW", "低"},
    {"options.volume", "VOLUME", "音量"},
    {"options.tilt", "TILT STEERING", "重力感应"},
    {"options.androidPage", "ANDROID PAGE", "安卓商店页面"},
    {"options.iosPage", "IOS PAGE", "苹果商店页面"},
    {"options.display", "DISPLAY", "显示"},
    {"options.fullscreen", "FULLSCREEN", "全屏"},
    {"options.windowed", "WINDOWED", "窗口"},
    {"options.language", "LANGUAGE", "语言"},
    // Each language is named in itself, so a player can find their own.
    {"options.english", "ENGLISH", "ENGLISH"},
    {"options.chinese", "中文", "中文"},
    {"options.controls", "CONTROLS", "操作说明"},

    // The track selection.
    {"race.title", "SELECT TRACK", "选择赛道"},
    {"race.hint", "DRAG THE TRACKS SIDEWAYS OR USE THE ARROWS", "左右拖动或点击箭头选择赛道"},
    {"race.comingSoon", "COMING SOON", "即将推出"},
    {"race.start", "START", "开始"},
    {"race.chooseFirst", "CHOOSE A TRACK FIRST", "请先选择赛道"},
    {"race.notReady", "THIS TRACK IS NOT READY YET", "该赛道尚未开放"},
    {"track.DriftTrack", "DRIFT TRACK", "漂移赛道"},
    {"track.Waterfront", "WATERFRONT", "海滨"},
    {"track.Docks", "DOCKS", "码头"},
    {"track.Mountains", "MOUNTAINS", "山路"},
    {"track.Vladi", "VLADI", "海参崴"},
    {"track.Green_Track", "GREEN TRACK", "绿野赛道"},
    {"track.Green_Track2", "GREEN TRACK 2", "绿野赛道 2"},
    {"track.City", "CITY", "城市"},
    {"track.Duster", "DUSTER", "沙漠"},
    {"track.Ebisu", "EBISU", "惠比寿"},
    {"trackInfo.DriftTrack", "An open pad with cones\nand floodlights", "开阔场地\n锥桶与泛光灯"},
    {"trackInfo.Waterfront", "Harbour promenade at dusk,\nlong sweepers", "黄昏港湾长廊\n长距离弯道"},
    {"trackInfo.Docks", "Container terminal,\nnarrow lanes, tight corners", "集装箱码头\n窄道急弯"},
    {"trackInfo.Mountains", "A mountain pass of hairpins\nand guard rails", "发夹弯与护栏的\n山口公路"},
    {"trackInfo.Vladi", "Port city at night,\nwide streets, tram lines", "夜色港城\n宽阔街道与电车轨道"},
    {"trackInfo.Green_Track", "Road circuit with kerbs,\npit straight, grandstand", "带路肩的公路赛道\n维修直道与看台"},
    {"trackInfo.Green_Track2", "The other layout,\nrun the other way", "另一布局\n反向行驶"},
    {"trackInfo.City", "Downtown blocks,\nintersections, lit windows", "市中心街区\n路口与灯火"},
    {"trackInfo.Duster", "Desert dirt and sand, low grip,\nrocks and dunes", "沙漠土路与沙地，低抓地\n岩石沙丘"},
    {"trackInfo.Ebisu", "Compact hillside circuit,\nwalls close by", "紧凑山坡赛道\n墙壁近在咫尺"},

    // The race screen.
    {"dash.kmh", "KM/H", "公里/时"},
    {"dash.gear", "GEAR", "档位"},
    {"dash.rpm", "RPM", "转速"},
    {"dash.engine", "ENGINE", "引擎"},
    {"dash.abs", "ABS", "ABS"},
    {"dash.esp", "ESP", "ESP"},
    {"dash.tcs", "TCS", "TCS"},
    {"dash.sh", "SH", "SH"},
    {"dash.lights", "LIGHTS", "车灯"},
    {"dash.low", "LOW", "低"},
    {"dash.medium", "MED", "中"},
    {"dash.high", "HIGH", "高"},
    {"dash.drift", "Drift: ", "漂移: "},
    {"dash.walltap", "Walltap: ", "撞墙: "},
    {"dash.total", "Total: ", "总分: "},
    {"dash.readyForCombo", "Ready For Combo!", "准备好组合了!"},
    {"dash.camera", "CAM", "视角"},
    {"dash.reset", "RESET", "重置"},
    {"touch.gas", "GAS", "油门"},
    {"touch.brake", "BRAKE", "刹车"},
    {"touch.handbrake", "HB", "手刹"},

    // Pause.
    {"pause.title", "PAUSED", "暂停"},
    {"pause.resume", "RESUME", "继续"},
    {"pause.garage", "GARAGE", "车库"},
    {"pause.controls", "CONTROLS", "操作说明"},
    {"pause.reset", "RESET CAR", "重置车辆"},

    // The controls help.
    {"help.title", "CONTROLS", "操作说明"},
    {"help.keyboard", "KEYBOARD", "键盘"},
    {"help.gamepad", "GAMEPAD", "手柄"},
    {"help.keys",
     "Arrows or WASD: drive and steer\nSpace: handbrake\nShift / Ctrl: gear up / down (manual)\n"
     "F: nitrous    C: camera\nR: reset the car\nEsc: pause    F1: this help",
     "方向键或 WASD: 驾驶与转向\n空格: 手刹\nShift / Ctrl: 升档 / 降档 (手动)\n"
     "F: 氮气    C: 视角\nR: 重置车辆\nEsc: 暂停    F1: 本帮助"},
    {"help.pad",
     "Left stick: steer\nRight trigger / left trigger: gas / brake\nA: handbrake\nRB / LB: gear up / down\n"
     "Y: nitrous    X: camera\nBack: reset the car\nStart: pause",
     "左摇杆: 转向\n右扳机 / 左扳机: 油门 / 刹车\nA: 手刹\nRB / LB: 升档 / 降档\n"
     "Y: 氮气    X: 视角\nBack: 重置车辆\nStart: 暂停"},
    {"help.close", "GOT IT", "知道了"},

    // Leaving the game.
    {"quit.question", "QUIT THE GAME?", "退出游戏？"},
    {"quit.saved", "Your progress is saved on this computer.", "你的进度已保存在这台电脑上。"},
    {"quit.quit", "QUIT", "退出"},
    {"quit.cancel", "CANCEL", "取消"},

    // The money panel and its reward (the alerts are the game's own texts).
    {"money.title", "FREE CASH", "免费钞票"},
    {"money.offer", "Watch the showcase of your car to the end and earn $2000.", "完整观看你的车辆展示即可获得 $2000。"},
    {"money.watch", "WATCH  +2000", "观看  +2000"},
    {"reward.watched", "Congratulations on receiving the 2000 cash reward!", "恭喜获得2000钞票奖励!"},
    {"reward.notWatched", "To receive rewards, watch the complete vide!", "观看完整视频才能获得奖励!"},

    // What the host's channel decides about, and the exit and logout panels.
    {"host.email", "Email:", "客服邮箱:"},
    {"host.privacy", "PRIVACY", "隐私政策"},
    {"host.moreGames", "MORE GAMES", "更多游戏"},
    {"host.logout", "LOG OUT", "退出登录"},
    {"exit.title", "LEAVE THE GAME?", "退出游戏？"},
    {"exit.saved", "Your progress is saved.", "你的进度已保存。"},
    {"exit.confirm", "QUIT", "退出"},
    {"logout.title", "LOG OUT?", "退出登录？"},
    {"logout.confirm", "LOG OUT", "退出登录"},

    // The desktop's privacy page, message box and showcase.
    {"privacy.title", "PRIVACY", "隐私政策"},
    {"privacy.text",
     "Countersteer keeps one save on this computer: your money, your cars, their upgrades, tuning and paint, "
     "and your settings (volume, gearbox, graphics, tilt), in the file prefs.sqlite3 in the game's data folder, "
     "with a backup copy beside it.\n\n"
     "Nothing is sent anywhere: the game has no account, no adverts and no analytics, and makes no network "
     "connections. Deleting the data folder removes everything the game stored.",
     "Countersteer 只在这台电脑上保存一份存档：你的钞票、车辆、车辆的升级、调校和涂装，以及你的设置"
     "（音量、变速箱、画质、重力感应），保存在游戏数据文件夹中的 prefs.sqlite3 文件里，旁边还有一份备份。\n\n"
     "不会向任何地方发送任何内容：游戏没有账户、没有广告、没有统计，也不进行任何网络连接。"
     "删除数据文件夹即可清除游戏保存的全部内容。"},
    {"alert.ok", "OK", "确定"},
    {"showcase.title", "SHOWCASE", "展示"},
    {"showcase.left", "Reward in", "奖励倒计时"},
    {"showcase.skip", "SKIP", "跳过"},

    // The start screen.
    {"start.loading", "LOADING", "加载中"},

    // The save notice in the garage, and the dialog when the save cannot be opened.
    {"save.title", "SAVE", "存档"},
    {"save.ok", "OK", "确定"},
    {"save.restored", "Your save was damaged. The last good backup has been restored.",
     "存档已损坏，已恢复最近一次完好的备份。"},
    {"save.restoredMissing", "Your save file was missing. The last good backup has been restored.",
     "存档文件丢失，已恢复最近一次完好的备份。"},
    {"save.startedNew", "Your save was damaged and no good backup was found, so a new save was started.",
     "存档已损坏且没有完好的备份，已开始新的存档。"},
    {"save.keptAt", "The damaged file is kept at: ", "损坏的文件保存在："},
    {"save.repaired", "Some values in your save could not be read and were repaired: ",
     "存档中有些数值无法读取，已修复："},
    {"save.money", "money", "金钱"},
    {"save.currentCar", "current car", "当前车辆"},
    {"save.carValues", " settings", " 设置"},
    {"save.unavailable", "Your save cannot be opened right now, so the game will not start. Nothing has been changed.",
     "现在无法打开存档，游戏不会启动。没有任何改动。"},
    {"save.unavailableHint", "Free some disk space or check the save folder, then start the game again. Reason: ",
     "请释放磁盘空间或检查存档文件夹，然后重新启动游戏。原因："},
};

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole run and copies
// nothing. Its order is the order of the rows above, not the sorted order that gameText uses for
// its search.
std::span<const GameText> gameTexts() { return kTexts; }

// Searches the sorted index and returns a reference to the row in the table, not to anything in
// the index, so callers may keep it for the whole run. The match is exact and case-sensitive:
// "upgrades.ENGINE" is a key, "upgrades.engine" is not. The first call pays for building the
// index; later calls only search it. A key that is not found throws instead of giving an empty or
// default text.
const GameText& gameText(std::string_view key) {
    // The rows sorted by key once (the first of equal keys first), so a
    // label refreshed every few frames finds its text by halving.
    static const std::vector<const GameText*> byKey = [] {
        // Pointers are sorted instead of rows because the table is constant and gameTexts promises
        // its order. Moving a pointer is also cheaper than moving three string views.
        std::vector<const GameText*> rows;
        // The loop variable must be a reference: with a copy, every stored pointer would refer to
        // a temporary row that is gone after its turn of the loop.
        for (const GameText& t : kTexts) rows.push_back(&t);
        // Keys compare byte by byte, so capitals come before small letters: "upgrades.ENGINE"
        // sorts before "upgrades.buy", and the "track." keys before the "trackInfo." ones. A
        // stable sort keeps rows with equal keys in table order. With a plain sort, which of two
        // duplicates comes first would be left open, and so would the text a player sees.
        std::stable_sort(rows.begin(), rows.end(), [](const GameText* a, const GameText* b) { return a->key < b->key; });
        return rows;
    }();
    // Finds the first row whose key is not less than the wanted one; among equal keys that is the
    // one that stands first in the table. The comparison has to order keys exactly as the sort
    // above does, or the search could miss rows that exist. It takes the row first and the plain
    // key second, because that is how lower_bound calls it. With fewer than 256 rows, a search
    // needs at most eight comparisons.
    const auto at = std::lower_bound(byKey.begin(), byKey.end(), key,
                                     [](const GameText* t, std::string_view k) { return t->key < k; });
    // The search gives a place even when the key is missing, so both tests are needed. A key
    // greater than all others gives the end, which must not be dereferenced, hence that test comes
    // first. Any other missing key lands on its next greater neighbour: "menu.quit" would stop at
    // "menu.race", and without the comparison its text would be shown.
    if (at != byKey.end() && (*at)->key == key) return **at;
    // The key is copied into a std::string because a string view cannot be joined to the message
    // directly. The message names the key, so a misspelt one can be searched for in the code that
    // asked for it.
    throw std::out_of_range("the text \"" + std::string(key) + "\" is not in the game's text table");
}

// Returns a string of its own, so the caller can append to it without touching the table. Labels
// use this: a prefix such as "TURBO: " ends in a space because a number follows it.
std::string localized(std::string_view key, Language language) {
    // An unknown key leaves here as the exception from gameText, before any text is built.
    const GameText& t = gameText(key);
    // Only Chinese selects the Chinese column; any other value gives English. A third language
    // would need a column in GameText and a case here, otherwise it would silently read as
    // English.
    return std::string(language == Language::Chinese ? t.chinese : t.english);
}

// The language is read at the moment of the call, not remembered. Before the first manager has
// chosen, this gives English, so a text fetched that early and kept would stay English even if the
// manager then picks Chinese.
std::string localized(std::string_view key) { return localized(key, LanguageManager::mLanguage); }

}  // namespace cs
