#pragma once
// Whether anything looks at the scene this frame: a renderer drawing into a
// context, or a caller that asked for the shown poses headless
// (Engine::showHeadless). Components skip work that only the picture uses
// while nothing looks; what they skip must change nothing else.

namespace cs {

class Engine;

bool sceneShown(Engine& engine);

}  // namespace cs
