#pragma once
// The host-dependent parts of a screen: the privacy, more-games and logout
// buttons and the customer-service e-mail line, the advert icon and the
// native icon advert.

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace cs {
class Button;
class SceneObject;
class TextLabel;
}  // namespace cs

namespace cs::bridge {

// At scene start asks the host for the channel information, then shows each
// button exactly when the channel allows it. Until the answer comes the
// widgets keep their scene state.
class AdShowView : public Component {
public:
    Ref<SceneObject> iconCamera;  // scene data; not used here
    Ref<Button> policyButton;
    Ref<Button> moreButton;
    Ref<Button> resButton;  // opens the logout panel
    Ref<TextLabel> emailText;

    void start() override;
    void OnClickPolicyButton();
    void OnClickMoreButton();
};

// Visible only when the receiver's last channel information allows the
// advert icon; read once, at scene start.
class AdShowIcon : public Component {
public:
    void start() override;
    void ChengeShow(bool show);
};

// Asks the host for its native icon advert at scene start.
class AdShowNotBtnView : public Component {
public:
    Ref<SceneObject> iconCamera;  // scene data; not used here
    void start() override;
};

}  // namespace cs::bridge
