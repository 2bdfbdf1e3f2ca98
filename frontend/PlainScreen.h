#pragma once
#include "ui/UIScreen.h"

// A registry screen whose own class is not written yet: the base build and
// the base behaviour, under the name of the class that will take its place
// (the trace and the tests show which kind stands in).
class PlainScreen : public UIScreen {
 public:
  explicit PlainScreen(const char* className) : className_(className) {}
  const char* ClassName() const { return className_; }

 private:
  const char* className_;
};
