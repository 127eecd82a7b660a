// The light subsystem's few questions to the level flow, in one place: the level
// manager's flags and current level, its events and its fall reaction, and the windows.
#pragma once

#include <string_view>
#include <vector>

#include "platform/scene/core.h"
#include "platform/base/event.h"

namespace bw {

class Flower;

namespace level_link {

bool IsCuttingScene(Scene& scene);
bool IsGoalAniming(Scene& scene);
// Fields of the current level, or the given defaults when there is no level.
float FlowerFallTime(Scene& scene, float fallback);
bool UseFlowerLight(Scene& scene);
bool CanSplit(Scene& scene);
// The character's transform (the level manager's character, else the object tagged "Core").
Transform* Character(Scene& scene);
void OnFlowerFall(Scene& scene, Flower* flower);

// The level manager's static events.
StaticEvent& OnLevelStart();
StaticEvent& OnCutSceneStart();
StaticEvent& OnCutSceneEnd();
StaticEvent& OnLevelFinished();

// Windows through the UI manager; logged when there is none.
void CreateWindow(std::string_view name);
void RemoveWindow(std::string_view name);

}  // namespace level_link
}  // namespace bw

namespace bw::level_link {
// The flowers of the current level in list order (every sensing flower in the active
// hierarchy when there is no level manager).
std::vector<Flower*> CurrentLevelFlowers(Scene& scene);
}  // namespace bw::level_link

namespace bw::level_link {
// The level manager's score queries (0 when there is no level manager).
int UnlockedLevelIndex(Scene& scene);
int TotalLevelCount(Scene& scene);
int CurrentScore(Scene& scene);
int FullScore(Scene& scene);
}  // namespace bw::level_link

namespace bw::level_link {
// The store id a flower gets from its place: level number (1-based) followed by its
// 1-based position among the level's flowers; 0 when it is in no listed level.
int AutoFlowerId(Scene& scene, Flower& flower);
}  // namespace bw::level_link
