/*
 * Cycles the dots by accumulated frame time: with 0.1 second steps, one dot until 0.1, two until
 * 0.2, three until 0.3, then the time restarts. The word is fetched once in start, so a later
 * language change does not reach it.
 */
#include "localisation/LoadingText.h"

#include "engine/core/Engine.h"
#include "localisation/GameTexts.h"

namespace cs {

void LoadingText::onEnable() { alive = true; }

void LoadingText::start() {
    text = localized("start.loading");
}

void LoadingText::update() {
    if (!alive) return;
    time += engine().time().deltaTime;
    if (time < intervals) {
        dots = ".";
    } else if (time < 2 * intervals) {
        dots = "..";
    } else if (time < 3 * intervals) {
        dots = "...";
    } else {
        time = 0.0f;  // start over; this frame keeps the last dots
    }
    if (!text_obj) text_obj.reset(object().getComponent<TextLabel>());
    text_obj->setText(text + dots);
}

}  // namespace cs
