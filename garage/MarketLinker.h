#pragma once
// Links to the game's pages in the phone stores. Inside a hosting web page
// they ask the page to open the address; a desktop game has no such page,
// so the call only says so in the log.

#include "engine/core/Component.h"

#include <string>

namespace cs {

class MarketLinker : public Component {
public:
    std::string playMarketAddress;  // settings: the Android store page
    std::string appStoreAddress;    // settings: the iOS store page

    void PlayMarket();
    void Appstore();

private:
    void open(const std::string& address);
};

}  // namespace cs
