// Where the scene's over-interface effects (the win confetti) go among the interface: behind a
// panel's card, its text and its button, over what is drawn before the layer.
#include <span>

#include "engine/render/overlay.h"
#include "engine/ui/ui.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace engine::ui;
using engine::render::Overlay;

namespace {

class EffectsLayerTest : public testing_support::EngineTest {
 protected:
  EffectsLayerTest() { Frames(1); }
  Canvas& canvas = CreateCanvas(scene());
  // A dim over the screen with the layer inside it, then a card with a text and a button (all
  // plain colour, so only the layer can split them into batches).
  struct Panel {
    SceneObject* dim;
    SceneObject* layer;
    SceneObject* card;
  };
  Panel MakePanel() {
    RectTransform& dim = CreateElement(canvas.Owner(), "Dim", {750, 1334});
    dim.Owner().AddComponent<Image>();
    RectTransform& layer = CreateElement(dim.Owner(), "Layer", {750, 1334});
    layer.Owner().AddComponent<EffectsLayer>();
    RectTransform& card = CreateElement(canvas.Owner(), "Card", {500, 600});
    card.Owner().AddComponent<Image>();
    RectTransform& button = CreateElement(card.Owner(), "Next", {200, 90});
    button.Owner().AddComponent<Image>();
    button.Owner().AddComponent<Button>();
    return {&dim.Owner(), &layer.Owner(), &card.Owner()};
  }
};

TEST_F(EffectsLayerTest, TheEffectsGoAfterTheDimAndBeforeTheCardAndItsButton) {
  MakePanel();
  UiSystem& ui = eng.GetSystem<UiSystem>();
  const ScreenDrawList& dl = ui.BuildDrawList();
  // Dim | card, button: the layer splits the one colour run in two.
  ASSERT_EQ(dl.batches.size(), 2u);
  EXPECT_EQ(dl.effects_batch, 1u);
  EXPECT_EQ(dl.batches[0].index_count, 6u) << "the dim alone lies under the effects";
  EXPECT_EQ(dl.batches[1].index_count, 12u) << "the card and its button lie over them";

  // The overlay queue keeps the place for the renderer.
  ui.Render();
  const std::span<const Overlay::Batch> queued = Overlay::Batches();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(Overlay::EffectsBatch(), 1u);
  EXPECT_EQ(queued[0].count, 6u);
  Overlay::ClearQueue();
  EXPECT_EQ(Overlay::EffectsBatch(), 0u) << "no mark: the effects go after everything";
}

TEST_F(EffectsLayerTest, AHiddenLayerLeavesTheEffectsOverEverything) {
  Panel p = MakePanel();
  p.dim->SetActive(false);
  UiSystem& ui = eng.GetSystem<UiSystem>();
  const ScreenDrawList& dl = ui.BuildDrawList();
  ASSERT_EQ(dl.batches.size(), 1u);
  EXPECT_GE(dl.effects_batch, dl.batches.size());
  ui.Render();
  EXPECT_EQ(Overlay::EffectsBatch(), Overlay::Batches().size());
  Overlay::ClearQueue();
}

}  // namespace
