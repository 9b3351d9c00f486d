/*
 * Registers CoinManager as a component type and exposes its CoinNum field.
 */
#include "kit/coin_manager.h"

#include "engine/core/fields.h"

TS_REGISTER_COMPONENT(CoinManager) {
  type.Field("CoinNum", &CoinManager::CoinNum);
}
