// The order in which component types run their frame updates and fixed steps, lowest
// first; components of one band run in the order they were created. A new component takes
// the band its work belongs to, so that it lands in the right place of the cycle:
// input is read before anything acts on it, the character moves before moving scenery,
// moving scenery before the moving-point solver carries the character with it, and the
// visuals and the camera follow everything that moved.
#pragma once

namespace bw::order {

inline constexpr int GameFlow = -500;        // game-wide manager: pause state, the core
inline constexpr int Input = -200;           // input elements publish this step's buttons
inline constexpr int LightRegistry = -100;   // the list of counted lights
inline constexpr int UIWidgets = -50;        // canvases, rects, widgets
inline constexpr int UIWindows = -40;        // the window manager
inline constexpr int Detection = -10;        // line-of-sight light detection
inline constexpr int Default = 0;            // level flow, flowers, goals, hints, most components
inline constexpr int LevelUI = 10;           // flower sets and their looks, after the level flow
inline constexpr int Modules = 90;           // the ability module manager, before the controller
inline constexpr int Character = 100;        // character controllers: the character's own step
inline constexpr int CharacterPush = 150;    // the character pushing dynamic bodies
inline constexpr int Movers = 200;           // moving scenery, world turning
inline constexpr int MoverFollowers = 250;   // what follows moved scenery: ziplines and their carry points
inline constexpr int MovingPointSolver = 300;  // carries the character with what moved this step
inline constexpr int VolumeIntegrity = 310;  // squish detection after every move of the step
inline constexpr int Visuals = 400;          // render interpolation, sprite animation, effects
inline constexpr int Camera = 800;           // camera trackers follow the interpolated character
inline constexpr int Timeline = 900;         // timeline players
inline constexpr int CameraBrain = 1000;     // the live virtual camera drives the camera last

}  // namespace bw::order
