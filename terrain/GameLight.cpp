#include "terrain/GameLight.h"

#include <algorithm>

#include "foundation/Z_ByteReader.h"
#include "scene/ObjectHandle.h"
#include "scene/SObjectVisibilityCuller.h"
#include "terrain/LightPool.h"

void GameLight::Culled::UpdateCullerCell() {
  const GameLight& l = *owner;
  position = Z_Vector{l.position.x, l.position.y, l.position.z, 1.0f};
  if (l.type == Z_Light::kSpot) {
    // A spot light reaches along its direction: the box sits half a range out.
    const float half = l.range * 0.5f;
    cullOffset = Z_Vector{l.direction.x * half, l.direction.y * half, l.direction.z * half, 0.0f};
    cullHalfExtents = Z_Vector{half, half, half, 1.0f};
  } else {
    // A directional light's range is the largest float: squared for the
    // culler's spheres it would overflow. A million units covers any map.
    const float reach = std::min(l.range, 1.0e6f);
    cullHalfExtents = Z_Vector{reach, reach, reach, 1.0f};
  }
  SObjectVisibilityCuller::Primary().UpdateObject(*this);
  owner->JoinVisibleLights();
}

// A light is created before it is placed: it joins the frame's visible
// lights once it is in view, whether that is at creation or at a later move.
void GameLight::JoinVisibleLights() {
  if (!LightPool::IsCullingStarted() || (sceneObject.GetHandle() & object_handle::kInactiveBit) ||
      !sceneObject.IsInView())
    return;
  Z_List<void>& list = SObjectVisibilityCuller::Primary().VisibleList(SObjectVisibilityCuller::kGameLights);
  if (!list.FindNode(&sceneObject)) list.Add(&sceneObject);
}

void GameLight::Culled::RemoveFromCuller() { SObjectVisibilityCuller::Primary().Remove(*this); }

bool GameLight::SetType(uint32_t newType) {
  if (!Z_Light::SetType(newType)) return false;
  sceneObject.ActivateHandle();
  SObjectVisibilityCuller& culler = SObjectVisibilityCuller::Primary();
  if (sceneObject.cullerCell == -1) culler.AddObject(sceneObject);
  priority = 0;
  // Made in the middle of a frame inside the view: lit in that frame.
  JoinVisibleLights();
  return true;
}

void GameLight::Reset() {
  if (sceneObject.cullerCell != -1) SObjectVisibilityCuller::Primary().Remove(sceneObject);
  if (!(sceneObject.GetHandle() & object_handle::kInactiveBit)) sceneObject.Reset();
  Z_Light::Reset();
  intensity = 1.0f;
  type = kPoint;
  diffuse = Z_ColorFloat(1, 1, 1, 0);
  specular = ambient = Z_ColorFloat();
  position = Z_Vector{0, 0, 0, 1};
  direction = Z_Vector{0, 1, 0, 0};
  range = 10.0f;
  attenuation0 = 0.0f;
  attenuation1 = 1.0f;
  attenuation2 = 0.0f;
  innerAngle = 0.19634955f;
  outerAngle = 0.3926991f;
  falloff = 1.0f;
  priority = 0;
  enabled = active = 0;
}

void GameLight::SetPosition(const Z_Vector& v) {
  sceneObject.position = Z_Vector{v.x, v.y, v.z, 1.0f};
  position = v;
  sceneObject.UpdateCullerCell();
}

void GameLight::SetDirection(const Z_Vector& v) {
  Z_Light::SetDirection(v);
  sceneObject.UpdateCullerCell();
}

void GameLight::SetRange(float r) {
  Z_Light::SetRange(r);
  sceneObject.UpdateCullerCell();
}

bool GameLight::Save(Z_ByteWriter& out) const {
  Z_Light::Save(out);
  sceneObject.SceneObject::Save(out);
  return true;
}

bool GameLight::Load(Z_ByteReader& in) {
  SceneObject::Record record;
  // Resets first: the light leaves the culler and its handle goes inactive.
  if (!Z_Light::Load(in) || !record.Read(in, SceneObject::LoadingVersion())) {
    Reset();
    return false;
  }
  sceneObject.Apply(record);
  if (!object_handle::IsInactive(sceneObject.GetHandle())) {
    SObjectVisibilityCuller::Primary().AddObject(sceneObject);
    JoinVisibleLights();
  }
  return true;
}

bool GameLight::CheckRecord(Z_ByteReader& in, uint32_t sceneVersion) {
  Z_Light light;
  SceneObject::Record record;
  return light.Z_Light::Load(in) && record.Read(in, sceneVersion);
}
