#include "garage/MarketLinker.h"

#include "engine/core/Engine.h"

namespace cs {

void MarketLinker::PlayMarket() { open(playMarketAddress); }
void MarketLinker::Appstore() { open(appStoreAddress); }

void MarketLinker::open(const std::string& address) {
    // Only a hosting web page can open the address; there is none here.
    engine().log().info("Store page " + (address.empty() ? std::string("(no address set)") : address) +
                        " not opened: the game is not running inside a web page");
}

}  // namespace cs
