/*
 * Runs the registration functions of the engine's modules, then the game's own, and last
 * subscribes the start sequence to the run events; that last step happens once however often this
 * is called, since the subscriptions sit in a function-local static.
 */
#include "game/register.h"

#include "actors/register.h"
#include "camera/register.h"
#include "engine/anim/register.h"
#include "engine/audio/register.h"
#include "engine/physics/register.h"
#include "engine/render/register.h"
#include "engine/ui/register.h"
#include "game/start_sequence.h"
#include "kit/register.h"
#include "levelflow/register.h"
#include "ui/register.h"

namespace game {

void RegisterAll() {
  engine::RegisterPhysicsComponents();
  engine::RegisterAnimComponents();
  engine::RegisterRenderComponents();
  engine::RegisterUiComponents();
  engine::RegisterAudioComponents();
  RegisterKitComponents();
  RegisterLevelflowComponents();
  RegisterActorsComponents();
  RegisterCameraComponents();
  RegisterGameUiComponents();
  ConnectStartSequence();
}

}  // namespace game
