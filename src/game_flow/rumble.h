// The gamepad's answer to what befalls the player: a strong, short rumble on a death (a
// death trigger, a squish), a lighter one when a flower falls. Nothing without a pad with
// motors, or with rumble turned off (docs/controls.md).
#pragma once

namespace bw {

class Scene;

void RumbleOnDeath(Scene& scene);
void RumbleOnFlowerFall(Scene& scene);

}  // namespace bw
