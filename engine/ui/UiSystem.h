#pragma once
// Pointer input for the UI, and the order widgets draw in.
//
// Each frame, in beginFrame (after input, before physics and updates), it
// reads the mouse (kMousePointerId) and every touch (its finger id), finds the top-most
// raycast target under each pointer and sends enter, exit, down, up, click and
// drag to the handlers of the first object up that target's parent chain that
// has any (see PointerHandler.h for the rules). Listeners therefore run before
// the frame's updates.
//
// Draw order, back to front: root canvases by sortOrder (ties: scene order),
// then each canvas depth first, a parent before its children, later siblings
// after earlier ones. The pointer takes the last widget in that order that is
// a raycast target, contains the point, is not under a CanvasGroup with
// blocksRaycasts off, and is not clipped away there by a RectMask above it.
// Inactive objects and disabled widgets are neither drawn nor hit. A target
// whose first handler is not interactable still takes the press (and nothing
// happens), so a disabled button covers what is below it.
//
// The mouse takes part once it has moved or pressed a button, so a headless
// run that never feeds it has no pointer resting at the origin. A platform
// layer that feeds touches should not also feed the mouse events the OS
// synthesises from them.
//
// Created by the first Canvas (or engine.system<UiSystem>()).

#include "engine/core/EngineSystem.h"
#include "engine/core/Ref.h"
#include "engine/ui/PointerHandler.h"

#include <glm/vec2.hpp>

#include <map>
#include <string>
#include <vector>

namespace cs {

class SceneObject;
class TextField;
class Widget;

class UiSystem : public EngineSystem {
public:
    static constexpr int kMousePointerId = -1;
    // The pointer clickObject presses with.
    static constexpr int kClickPointerId = -2;

    explicit UiSystem(Engine& engine) : EngineSystem(engine) {}

    // Screen pixels a pressed pointer must move from the press before a drag
    // begins, default 5 (so a tap that wobbles is not a drag).
    float dragThreshold = 5.0f;

    void beginFrame() override;

    // Every active, enabled widget, back to front (see above); the renderer
    // draws the Images and TextLabels among them, clipped by their RectMasks.
    std::vector<Widget*> drawList() const;
    // The top-most raycast target at a screen point (pixels, origin
    // bottom-left), or null.
    Widget* raycast(glm::vec2 screenPoint) const;

    // Presses and releases at the centre of the target's screen rect, through
    // the same hit test as the pointer. Fails, saying why in *error, when the
    // target is inactive, has no widget, takes no clicks, is not interactable,
    // is clipped away by a RectMask, or is covered (the error names what was
    // hit there).
    bool clickObject(SceneObject& target, std::string* error = nullptr);

    // A pointer driven by a test or script (screen pixels); the events are sent
    // at once. Use ids other than the mouse's and the touches' in play.
    void pointerDown(int pointerId, glm::vec2 screenPos);
    void pointerMove(int pointerId, glm::vec2 screenPos);
    void pointerUp(int pointerId, glm::vec2 screenPos);

    // The text field being typed into, or null; the platform sends typed text
    // to its insertText.
    TextField* focusedTextField() const;

private:
    friend class TextField;
    void setFocus(TextField* field);
    void clearFocus(TextField* field);

    enum class Source { Mouse, Touch, Script };
    struct PointerState {
        int id = 0;
        Source source = Source::Script;
        bool finished = false;  // released and gone; dropped at the next frame
        bool down = false;
        bool dragging = false;
        glm::vec2 position{0.0f};
        glm::vec2 pressPosition{0.0f};
        Ref<SceneObject> hoverObject;
        std::vector<Ref<PointerHandler>> hoverTargets;  // got enter
        Ref<SceneObject> pressObject;
        std::vector<Ref<PointerHandler>> pressTargets;  // got down
        std::vector<Ref<PointerHandler>> dragTargets;   // got beginDrag
    };

    // The state of a pointer, made fresh (at pos) when it is new, finished, or
    // held by another source (whose press is then cancelled).
    PointerState& pointer(int id, Source source, glm::vec2 pos);
    PointerEventData eventData(const PointerState& p, glm::vec2 delta) const;
    using HandlerFn = void (PointerHandler::*)(const PointerEventData&);
    void send(const std::vector<Ref<PointerHandler>>& targets, const char* what, HandlerFn fn,
              const PointerEventData& data, bool onlyInteractable);
    SceneObject* handlerObjectAt(glm::vec2 screenPoint) const;
    void collect(std::vector<Widget*>& out) const;

    // The pointer's steps; each sends what it implies.
    SceneObject* move(PointerState& p, glm::vec2 pos);
    void press(PointerState& p, glm::vec2 pos);
    void release(PointerState& p, glm::vec2 pos, bool cancelled);
    void leave(PointerState& p);
    void hover(PointerState& p, SceneObject* over, glm::vec2 delta);

    void readMouse();
    void readTouches();
    void readKeys();

    std::map<int, PointerState> pointers_;
    bool mouseSeen_ = false;
    Ref<TextField> focused_;
};

}  // namespace cs
