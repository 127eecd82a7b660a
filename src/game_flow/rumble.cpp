/*
 * Hands each occasion's fixed rumble values to the input object of the given scene.
 */
#include "game_flow/rumble.h"

#include "platform/io/input.h"

namespace bw {

void RumbleOnDeath(Scene& scene) { Input::Of(scene).Rumble(scene, 0.9f, 0.6f, 320); }

void RumbleOnFlowerFall(Scene& scene) { Input::Of(scene).Rumble(scene, 0.25f, 0.45f, 160); }

}  // namespace bw
