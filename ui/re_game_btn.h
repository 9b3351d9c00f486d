#pragma once
// The retry button shown during a run: a tap reloads the current level.
#include "ui/currency_ui_base.h"

class ReGameBTN : public CurrencyUIBase<ReGameBTN> {
 protected:
  void CreationStep() override;
};
