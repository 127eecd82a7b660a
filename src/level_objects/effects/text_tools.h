// Small editing aids for signs and lettering: a 2D collider around a sprite's letters
// (grown or shrunk along the outline's normals), a text copied from one label to another,
// and a mesh shown again elsewhere with a tint of its own.
#pragma once

#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/scene/core.h"

namespace bw {

class MeshRenderer;
class Sprite;
class TextLabel;

class TextColliderGenerator : public Component {
 public:
  float modifyScale = 0;  // outline offset in hundredths of a unit; negative shrinks

  void ResetShape();
  void ModifyShape();
  static std::vector<std::vector<Vec2>> ModifyPaths(const std::vector<std::vector<Vec2>>& a_Paths, float a_MoveDistance);
  static Vec2 CalculateSmoothNormal(Vec2 a_A, Vec2 a_B, Vec2 a_C);
  // The sprite's outline in its object's local units: the box around its visible pixels.
  static std::vector<Vec2> GetSpriteBoundsPoints(const Sprite& a_Sprite);
};

class TextSynchronizer : public Component {
 public:
  Ref<TextLabel> src;  // default: the label on this object
  Ref<TextLabel> dst;  // default: the label on the parent

  void Awake() override;
  void Sync();
};

class MeshCopy : public Component {
 public:
  Ref<MeshRenderer> OriginalMesh;
  Color Color_ = Color::White();
  float Intensity = 1;
  Ref<MeshRenderer> meshFilter;  // where the shape goes; the own object's when missing
  Ref<MeshRenderer> rend;        // what is tinted; the own object's when missing
  Color oldColor = Color::Black();
  float oldIntensity = -1;
  std::string colorProp = "_Color";

  void Update() override;
  void CheckReferences();
  void UpdateColor();
};

}  // namespace bw
