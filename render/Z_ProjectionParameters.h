#pragma once

// The parameters a projection is built from.
class Z_ProjectionParameters {
 public:
  float fieldOfView = 0.78539819f;  // radians, pi/4
  float aspect = 1.25f;
  float nearPlane = 1.0f;
  float farPlane = 1000.0f;
  float orthoWidth = 0.0f;
  float orthoHeight = 0.0f;
};
