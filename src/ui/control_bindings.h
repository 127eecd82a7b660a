// The player's own keys and gamepad buttons for the actions they can rebind, kept in the
// preference store ("KEYS_<button>", "PAD_<button>": names joined by commas) and put
// back into the input at start-up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bw {

class Scene;

namespace controls {

struct Action {
  const char* button;  // the virtual button
  const char* label;   // what the controls list calls it
};
// Jump, Crouch, Sprint, Dash, ClimbRelease, TeleportEnter, in the controls list's order.
const std::vector<Action>& RebindableActions();

std::string KeysKey(std::string_view button);
std::string PadKey(std::string_view button);

// Applies what the store holds; unknown names in it are skipped.
void RestoreBindings(Scene& scene);
// Makes `key` (a key name) the only key of `button`, taking it from any other rebindable
// action that had it, and stores the change. False for an unknown key or button.
bool RebindKey(Scene& scene, std::string_view button, std::string_view key);
bool RebindPadButton(Scene& scene, std::string_view button, std::string_view padButton);
// Back to the scene's (or the built-in) bindings; forgets the stored ones.
void ResetBindings(Scene& scene);
// "Space, Z"; "—" when nothing is bound.
std::string Describe(const std::vector<std::string>& names);

}  // namespace controls
}  // namespace bw
