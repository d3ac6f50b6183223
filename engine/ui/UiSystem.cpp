/*
 * Turns mouse, touch and script input into calls on pointer handlers, and tracks the focused text
 * field. Each frame drops finished pointers, then reads mouse, touches and keys; script calls join
 * the same path. pointer() finds or makes the state for an id, and press and release both start
 * with move, which hit-tests the position and sends hover and drag events. Listeners may change
 * the UI or the pointers in the middle of a step, so state is updated before events go out and
 * stored handlers are looked up again before each call.
 */
#include "engine/ui/UiSystem.h"

#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/PointerHandler.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/TextField.h"
#include "engine/ui/Widget.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cstdio>

namespace cs {

namespace {

// The handlers on an object that take events now.
std::vector<PointerHandler*> handlersOf(const SceneObject& object) {
    std::vector<PointerHandler*> out;
    for (PointerHandler* h : object.getComponents<PointerHandler>()) {
        if (h->isActiveAndEnabled()) out.push_back(h);
    }
    return out;
}

// A stored handler counts as gone if its reference is null or it has been switched off since.
PointerHandler* live(const Ref<PointerHandler>& ref) {
    PointerHandler* h = ref.get();
    return (h && h->isActiveAndEnabled()) ? h : nullptr;
}

// Depth first, parent before children, so a child draws over its parent. An inactive object drops
// its whole subtree, while a disabled widget drops only itself.
void collectTree(const SceneObject& object, std::vector<Widget*>& out) {
    if (!object.activeSelf()) return;
    for (Widget* w : object.getComponents<Widget>()) {
        if (w->enabled()) out.push_back(w);
    }
    for (const Transform* child : object.transform().children()) collectTree(child->object(), out);
}

std::string pointText(glm::vec2 p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", p.x, p.y);
    return buf;
}

}  // namespace

// Draw order and hit test ------------------------------------------------------

void UiSystem::collect(std::vector<Widget*>& out) const {
    std::vector<Canvas*> canvases;
    for (Scene* scene : {&engine_.activeScene(), &engine_.survivorScene()}) {
        for (SceneObject* root : scene->roots()) {
            Canvas* c = root->getComponent<Canvas>();
            if (c && c->isActiveAndEnabled()) canvases.push_back(c);
        }
    }
    // The sort must be stable: canvases with equal sortOrder keep the order gathered above, so
    // those of the survivor scene end up over those of the active scene.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    for (Canvas* c : canvases) collectTree(c->object(), out);
}

std::vector<Widget*> UiSystem::drawList() const {
    std::vector<Widget*> out;
    collect(out);
    return out;
}

Widget* UiSystem::raycast(glm::vec2 screenPoint) const {
    std::vector<Widget*> list;
    collect(list);
    // Walks the draw list backwards, so the widget drawn last is hit first. One that fails a test
    // is passed over and the search goes on below it.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Widget* w = *it;
        if (w->raycastTarget && w->containsScreenPoint(screenPoint) && CanvasGroup::blocksRaycastsFor(w->object()) &&
            !RectMask::hiding(w->object(), screenPoint)) {
            return w;
        }
    }
    return nullptr;
}

SceneObject* UiSystem::handlerObjectAt(glm::vec2 screenPoint) const {
    Widget* hit = raycast(screenPoint);
    if (!hit) return nullptr;
    for (Transform* t = &hit->transform(); t; t = t->parent()) {
        // A handler that is not interactable still ends the climb, so a press on it does not fall
        // through to a handler further up.
        if (!handlersOf(t->object()).empty()) return &t->object();
    }
    return nullptr;
}

// Pointer steps --------------------------------------------------------------------

UiSystem::PointerState& UiSystem::pointer(int id, Source source, glm::vec2 pos) {
    auto [it, inserted] = pointers_.try_emplace(id);
    PointerState& p = it->second;
    if (!inserted && !p.finished && p.source != source) {
        // Another source takes the id over: the old pointer's press ends without a click.
        release(p, p.position, true);
        leave(p);
    }
    // A fresh pointer starts at pos, so its first move has a zero delta. A pointer already in use
    // keeps its old position, from which the callers work out the delta.
    if (inserted || p.finished) {
        p = PointerState{};
        p.id = id;
        p.source = source;
        p.position = pos;
    }
    return p;
}

PointerEventData UiSystem::eventData(const PointerState& p, glm::vec2 delta) const {
    // Reads p.down, so release must build its data before it clears that flag.
    return {p.position, delta, p.id, p.down ? p.pressPosition : p.position};
}

void UiSystem::send(const std::vector<Ref<PointerHandler>>& targets, const char* what, HandlerFn fn,
                    const PointerEventData& data, bool onlyInteractable) {
    const auto copy = targets;  // a handler's listener may change the pointer's lists
    for (const auto& ref : copy) {
        PointerHandler* h = live(ref);
        if (!h || (onlyInteractable && !h->isInteractable())) continue;
        engine_.guard(h, what, [&] { (h->*fn)(data); });
    }
}

void UiSystem::hover(PointerState& p, SceneObject* over, glm::vec2 delta) {
    if (p.hoverObject.get() == over) return;
    // The new hover state is stored before the exits are sent, so a listener that moves this
    // pointer again sees the new object, not the old one.
    auto old = std::move(p.hoverTargets);
    p.hoverTargets.clear();
    p.hoverObject = over;
    PointerEventData data = eventData(p, delta);
    // Exit is sent to handlers that are not interactable too, so one that got enter and was then
    // blocked by a group still hears the pointer leave.
    send(old, "pointer exit", &PointerHandler::handlePointerExit, data, false);
    if (!over) return;
    for (PointerHandler* h : handlersOf(*over)) p.hoverTargets.emplace_back(h);
    send(p.hoverTargets, "pointer enter", &PointerHandler::handlePointerEnter, data, false);
}

SceneObject* UiSystem::move(PointerState& p, glm::vec2 pos) {
    // Must be taken before the position is overwritten on the next line.
    glm::vec2 delta = pos - p.position;
    p.position = pos;
    SceneObject* over = handlerObjectAt(pos);
    hover(p, over, delta);
    if (!p.down) return over;
    float travelled = glm::distance(pos, p.pressPosition);
    // With dragThreshold 10, a pointer (6, 8) from the press has travelled 10 and starts the drag;
    // at (6, 7) it is about 9.2 and does not. The test against 0 keeps a threshold of 0 from
    // starting a drag on a resting pointer.
    if (!p.dragging && travelled > 0.0f && travelled >= dragThreshold) {
        p.dragging = true;
        // The drag list is fixed here: a handler that becomes interactable later in the drag gets
        // none of it.
        for (const auto& ref : p.pressTargets) {
            if (PointerHandler* h = live(ref); h && h->isInteractable()) p.dragTargets.push_back(ref);
        }
        send(p.dragTargets, "begin drag", &PointerHandler::handleBeginDrag, eventData(p, delta), true);
    }
    // The step that starts a drag also sends its first drag, with the same delta. A resting
    // pointer sends none.
    if (p.dragging && delta != glm::vec2(0.0f)) {
        send(p.dragTargets, "drag", &PointerHandler::handleDrag, eventData(p, delta), true);
    }
    return over;
}

void UiSystem::press(PointerState& p, glm::vec2 pos) {
    glm::vec2 delta = pos - p.position;
    // Moving first means the object gets its enter before its down.
    SceneObject* over = move(p, pos);
    // A second press while one is held counts only as a move.
    if (p.down) return;
    p.down = true;
    p.dragging = false;
    p.pressPosition = pos;
    p.pressObject = over;
    p.pressTargets.clear();
    p.dragTargets.clear();
    // A press anywhere but on the field being typed into ends its edit.
    if (TextField* field = focused_.get(); field && &field->object() != over) field->deactivate();
    // A press on nothing is still held, with no targets: sliding onto a button and letting go
    // there does not click it.
    if (!over) return;
    for (PointerHandler* h : handlersOf(*over)) {
        // Handlers left out here get no up or click for this press, even if they become
        // interactable before it ends.
        if (h->isInteractable()) p.pressTargets.emplace_back(h);
    }
    send(p.pressTargets, "pointer down", &PointerHandler::handlePointerDown, eventData(p, delta), true);
}

void UiSystem::release(PointerState& p, glm::vec2 pos, bool cancelled) {
    glm::vec2 delta = pos - p.position;
    // Brings hover and drag up to the release point before the press ends.
    SceneObject* over = move(p, pos);
    if (!p.down) return;
    PointerEventData data = eventData(p, delta);
    // The press is taken out of the state and cleared before anything is sent, so a listener can
    // start a new press on this pointer without the rest of this method wiping it.
    auto pressed = std::move(p.pressTargets);
    auto dragged = std::move(p.dragTargets);
    bool wasDragging = p.dragging;
    SceneObject* pressedObject = p.pressObject.get();
    p.pressTargets.clear();
    p.dragTargets.clear();
    p.down = false;
    p.dragging = false;
    p.pressObject = nullptr;
    send(pressed, "pointer up", &PointerHandler::handlePointerUp, data, false);
    // Dragging does not rule out a click: a pointer that slides off the object and comes back
    // before the release still clicks it.
    if (!cancelled && pressedObject && over == pressedObject) {
        send(pressed, "pointer click", &PointerHandler::handlePointerClick, data, true);
    }
    if (wasDragging) send(dragged, "end drag", &PointerHandler::handleEndDrag, data, false);
}

void UiSystem::leave(PointerState& p) {
    hover(p, nullptr, glm::vec2(0.0f));
    // The entry is only marked, not erased, so references to it that callers still hold stay
    // valid; beginFrame removes it later.
    p.finished = true;
}

// The frame ----------------------------------------------------------------------------

void UiSystem::beginFrame() {
    std::erase_if(pointers_, [](const auto& entry) { return entry.second.finished; });
    readMouse();
    readTouches();
    readKeys();
}

void UiSystem::readMouse() {
    const Input& in = engine_.input();
    bool held = in.getPointerButton(PointerButton::Left);
    bool wentDown = in.getPointerButtonDown(PointerButton::Left);
    bool wentUp = in.getPointerButtonUp(PointerButton::Left);
    // No mouse pointer exists until the mouse moves or its button acts, so an unused mouse hovers
    // over nothing.
    if (!mouseSeen_) {
        if (in.pointerDelta() == glm::vec2(0.0f) && !held && !wentDown && !wentUp) return;
        mouseSeen_ = true;
    }
    glm::vec2 pos = in.pointerPosition();
    // If a script holds the mouse's id, this ends its press without a click and hands the id to
    // the mouse.
    PointerState& m = pointer(kMousePointerId, Source::Mouse, pos);
    // The order of these tests sorts out several button changes in one frame. Up then down again:
    // the old press is released, a new one begins and stays held. Down then up with no earlier
    // press: this line is skipped, the press below begins, and the held test releases it as a
    // click.
    if (wentUp && m.down) release(m, pos, false);  // the end of the press before this frame
    if (wentDown && !m.down) press(m, pos);
    if (m.down && !held) {
        release(m, pos, false);  // also a press and release between two frames
    } else {
        move(m, pos);  // hover follows the UI changing under a resting mouse
    }
}

void UiSystem::readTouches() {
    const std::vector<Touch> touches = engine_.input().touches();
    std::vector<int> seen;
    for (const Touch& t : touches) {
        seen.push_back(t.fingerId);
        // Only a live touch pointer counts as known. A finger whose start was not seen, or whose
        // id a script has taken over, has its moves and end ignored.
        auto it = pointers_.find(t.fingerId);
        PointerState* known = (it != pointers_.end() && it->second.source == Source::Touch && !it->second.finished)
                                  ? &it->second
                                  : nullptr;
        switch (t.phase) {
            case TouchPhase::Began:
                if (known) {  // a new touch reusing an id we still hold
                    release(*known, t.position, true);
                    leave(*known);
                }
                press(pointer(t.fingerId, Source::Touch, t.position), t.position);
                break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary:
                // A resting finger is moved too, so its hover follows a UI that changes under it.
                if (known) move(*known, t.position);
                break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled:
                if (known) {
                    release(*known, t.position, t.phase == TouchPhase::Canceled);
                    // A lifted finger hovers over nothing, so exit follows the release.
                    leave(*known);
                }
                break;
        }
    }
    // Touches that vanished without an end are cancelled.
    std::vector<int> lost;
    // Ids are gathered first because release and leave run listeners, which may add pointers
    // through the script calls while this loop would still be walking the map.
    for (const auto& [id, p] : pointers_) {
        if (p.source == Source::Touch && !p.finished && std::find(seen.begin(), seen.end(), id) == seen.end()) {
            lost.push_back(id);
        }
    }
    for (int id : lost) {
        PointerState& p = pointers_.at(id);
        release(p, p.position, true);
        leave(p);
    }
}

void UiSystem::readKeys() {
    TextField* field = focused_.get();
    if (!field) return;
    const Input& in = engine_.input();
    // Backspace comes before Return, so when both arrive in one frame onEndEdit gets the shortened
    // text.
    if (in.getKeyDown(KeyCode::Backspace)) field->deleteBackward();
    if (in.getKeyDown(KeyCode::Return)) field->deactivate();
}

// Script API ----------------------------------------------------------------------------

void UiSystem::pointerDown(int pointerId, glm::vec2 screenPos) {
    press(pointer(pointerId, Source::Script, screenPos), screenPos);
}

void UiSystem::pointerMove(int pointerId, glm::vec2 screenPos) {
    // An id not in use gets a new pointer, so a script can hover without pressing.
    move(pointer(pointerId, Source::Script, screenPos), screenPos);
}

void UiSystem::pointerUp(int pointerId, glm::vec2 screenPos) {
    PointerState& p = pointer(pointerId, Source::Script, screenPos);
    release(p, screenPos, false);
    // The mouse's id stays alive and keeps hovering, as a real mouse does after its button goes
    // up.
    if (pointerId != kMousePointerId) leave(p);
}

bool UiSystem::clickObject(SceneObject& target, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot click '" + target.path() + "': " + why;
        return false;
    };
    if (!target.activeInHierarchy()) {
        const SceneObject* off = &target;
        for (const Transform* t = &target.transform(); t; t = t->parent()) {
            // Overwritten on the way up, so the object named is the switched-off one nearest the
            // root.
            if (!t->object().activeSelf()) off = &t->object();
        }
        return fail(off == &target ? "it is inactive" : "it is inactive ('" + off->path() + "' is switched off)");
    }
    Widget* widget = target.getComponent<Widget>();
    if (!widget || !widget->enabled()) return fail("it has no enabled widget");
    SceneObject* handler = nullptr;
    // Climbs from the target as handlerObjectAt climbs from the widget hit, so that the two
    // results can be compared below.
    for (Transform* t = &target.transform(); t && !handler; t = t->parent()) {
        if (!handlersOf(t->object()).empty()) handler = &t->object();
    }
    if (!handler) return fail("nothing on it or above it takes clicks (no Button or other pointer handler)");
    auto handlers = handlersOf(*handler);
    // One interactable handler is enough, as press leaves out the others.
    if (std::none_of(handlers.begin(), handlers.end(), [](PointerHandler* h) { return h->isInteractable(); })) {
        return fail(CanvasGroup::interactableFor(*handler) ? "it is not interactable"
                                                           : "it is not interactable (a CanvasGroup above it)");
    }
    glm::vec2 centre = widget->screenRect().center();
    const Platform& screen = engine_.platform();
    // Pixels run from 0 up to but not including the size: on a screen 1366 wide, x = 1365.5 is on
    // it and 1366 is off.
    if (centre.x < 0.0f || centre.y < 0.0f || centre.x >= static_cast<float>(screen.screenWidth) ||
        centre.y >= static_cast<float>(screen.screenHeight)) {
        return fail("its centre " + pointText(centre) + " is off the screen");
    }
    // Tested before the raycast, which would pass over a clipped widget and could then only report
    // a cover or nothing at all.
    if (const RectMask* mask = RectMask::hiding(target, centre)) {
        return fail("its centre " + pointText(centre) + " is clipped away by the RectMask on '" +
                    mask->object().path() + "'");
    }
    Widget* hit = raycast(centre);
    if (!hit) {
        return fail("nothing takes the pointer at its centre " + pointText(centre) +
                    " (raycastTarget is off, or a CanvasGroup lets the pointer through)");
    }
    // Compares handler objects, not widgets: a label inside a button may take the hit, yet the
    // climb from it reaches the same button and the click goes ahead.
    if (handlerObjectAt(centre) != handler) {
        return fail("it is covered by '" + hit->object().path() + "' (" + hit->typeName() + ") at " +
                    pointText(centre));
    }
    // Runs the same steps as a real pointer, so handlers see enter, down, up, click and exit in
    // that order; leave keeps the pointer from hovering on afterwards.
    PointerState& p = pointer(kClickPointerId, Source::Script, centre);
    press(p, centre);
    release(p, centre, false);
    leave(p);
    return true;
}

// Focus ------------------------------------------------------------------------------------

TextField* UiSystem::focusedTextField() const { return focused_.get(); }

void UiSystem::setFocus(TextField* field) {
    TextField* old = focused_.get();
    // The new field is stored before the old one is deactivated. The old field calls clearFocus on
    // itself, which then finds another field in place and leaves it alone; in the other order, its
    // onEndEdit listeners would run before the new focus was set.
    focused_ = field;
    if (old && old != field) old->deactivate();
}

void UiSystem::clearFocus(TextField* field) {
    // A field can give up only its own focus, not one that has passed to another.
    if (focused_.get() == field) focused_ = nullptr;
}

}  // namespace cs
