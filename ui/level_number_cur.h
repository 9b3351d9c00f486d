#pragma once
// The level caption: "Level " and a number that counts the moves to a next level since the
// scene started (a reload leaves it as it is).
#include "ui/currency_ui_base.h"

class LevelNumberCUR : public CurrencyUIBase<LevelNumberCUR> {
 public:
  int GetFakeLevelNum() const { return FakeLevelNum; }

 protected:
  void CreationStep() override;

 private:
  void OnNextLevel();
  int FakeLevelNum = 1;
};
