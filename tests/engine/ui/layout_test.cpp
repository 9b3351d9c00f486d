// Canvas fitting, rectangle layout, images and text geometry.
#include <cmath>
#include <fstream>
#include "engine/assets/template.h"

#include "engine/render/overlay_internal.h"
#include "engine/ui/ui.h"
#include "tests/support/test_support.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Checks the geometry the interface produces, from canvas scale and anchored rectangles to image
// quads, glyph quads and uploaded textures. Most tests run no frames: those that depend on the
// screen size call FitScreen themselves, and the meshes come from Geometry(), which rebuilds after
// a setter has changed something. Positions in a mesh are local to the element, with the pivot at
// zero, while canvas points count from the canvas centre.
class UiLayoutTest : public testing_support::EngineTest {
 protected:
  Canvas& canvas = CreateCanvas(scene());
  SceneObject& root() { return canvas.Owner(); }
};

// Vertices 0 and 2 of a quad are its bottom-left and top-right corners, so their mean is its
// centre. The quad index must be below Count() / 4.
glm::vec2 QuadCenter(const VertexList& vh, size_t q) {
  UIVertex a, c;
  vh.Read(4 * q, a);
  vh.Read(4 * q + 2, c);
  return glm::vec2(a.position + c.position) * 0.5f;
}

}  // namespace

TEST_F(UiLayoutTest, CanvasFitsTheReferenceSizeIntoTheScreen) {
  struct Case {
    int w, h;
    float scale;
    glm::vec2 size;
  } cases[] = {
      {750, 1334, 1.0f, {750, 1334}},
      {1080, 1920, 1920.0f / 1334.0f, {1080.0f * 1334.0f / 1920.0f, 1334}},
      {1500, 2668, 2.0f, {750, 1334}},
      {1000, 1334, 1.0f, {1000, 1334}},  // wide: more room sideways
      {750, 2000, 1.0f, {750, 2000}},    // tall phone: more room up and down
      // Landscape: the reference turned, so the interface keeps the size of the shorter side.
      {1920, 1080, 1920.0f / 1334.0f, {1334, 1080.0f * 1334.0f / 1920.0f}},
      {2668, 1500, 2.0f, {1334, 750}},
  };
  // The scale is the smaller of the two ratios of screen to reference, and the size is the screen
  // divided by it. For 1000 x 1334 the ratios are 1.333 and 1, so the scale is 1 and the canvas
  // becomes 1000 units wide.
  for (const Case& c : cases) {
    canvas.FitScreen(c.w, c.h);
    EXPECT_NEAR(canvas.ScaleFactor(), c.scale, 1e-5) << c.w << "x" << c.h;
    EXPECT_NEAR(canvas.Size().x, c.size.x, 1e-2) << c.w << "x" << c.h;
    EXPECT_NEAR(canvas.Size().y, c.size.y, 1e-2) << c.w << "x" << c.h;
    // The canvas covers the screen exactly.
    EXPECT_NEAR(canvas.CanvasToScreen(canvas.Size() * 0.5f).x, c.w, 1e-2);
    // The lower canvas edge maps to y = 0: screen points here count upwards from the bottom.
    EXPECT_NEAR(canvas.CanvasToScreen(-canvas.Size() * 0.5f).y, 0.0f, 1e-3);
  }
}

TEST_F(UiLayoutTest, AnchoredPositionIsTheOffsetFromTheAnchorAndFollowsResizes) {
  canvas.FitScreen(750, 1334);
  RectTransform& corner = CreateElement(root(), "Corner", {100, 50});
  corner.SetAnchors({1, 1}, {1, 1});  // top right
  // With the pivot in its top-right corner, the element's position is that corner, and the offset
  // below is the gap to the canvas edges.
  corner.SetPivot({1, 1});
  corner.SetAnchoredPosition({-10, -20});
  EXPECT_EQ(glm::vec2(corner.Owner().LocalPosition()), glm::vec2(375 - 10, 667 - 20));
  EXPECT_EQ(corner.AnchoredPosition(), glm::vec2(-10, -20));

  // Moving the local position moves the anchored one by as much.
  corner.Owner().SetLocalPosition({300, 600, 0});
  EXPECT_EQ(corner.AnchoredPosition(), glm::vec2(300 - 375, 600 - 667));
  // Puts the offset back, since the resize checks below expect it.
  corner.SetAnchoredPosition({-10, -20});

  RectTransform& stretched = CreateElement(root(), "Bar", {-40, 30});
  stretched.SetAnchors({0, 0}, {1, 0});  // along the bottom, 20 units in from each side
  // Between spread anchors the size delta is added to the span: 750 - 40 = 710. Vertically the
  // anchors coincide, so the height is the plain 30.
  EXPECT_EQ(stretched.Size(), glm::vec2(710, 30));

  // A wider screen: the corner element stays at its corner, the bar widens.
  canvas.FitScreen(1000, 1334);
  EXPECT_EQ(corner.AnchoredPosition(), glm::vec2(-10, -20));
  // The offset is what is kept across a resize; the local position is worked out again from the
  // new half width, 500.
  EXPECT_EQ(glm::vec2(corner.Owner().LocalPosition()), glm::vec2(500 - 10, 667 - 20));
  EXPECT_EQ(stretched.Size(), glm::vec2(960, 30));
  const glm::vec2 top_right = canvas.LocalToScreen(corner, corner.LocalRect().Max());
  EXPECT_NEAR(top_right.x, 1000 - 10, 1e-3);
  EXPECT_NEAR(top_right.y, 1334 - 20, 1e-3);
}

TEST_F(UiLayoutTest, ScreenPointsFollowRotationAndScale) {
  canvas.FitScreen(1080, 1920);
  RectTransform& el = CreateElement(root(), "Box", {200, 100});
  const float s = canvas.ScaleFactor();
  EXPECT_NEAR(canvas.ScreenCenter(el).x, 540, 1e-3);
  EXPECT_NEAR(canvas.ScreenCenter(el).y, 960, 1e-3);
  el.Owner().SetLocalEulerAngles({0, 0, 90});
  el.Owner().SetLocalScale(glm::vec3(2.0f));
  const glm::vec2 right_mid = canvas.LocalToScreen(el, {100, 0});
  // A quarter turn about the viewer's axis, doubled: the right edge goes 200 units up (or down).
  EXPECT_NEAR(right_mid.x, 540, 1e-2);
  EXPECT_NEAR(std::abs(right_mid.y - 960), 200 * s, 1e-2);
  // Turned and doubled, the 200 x 100 box reaches 100 units sideways and 200 up and down. So 190
  // up is inside and 110 sideways is outside; without the turn both answers would flip.
  EXPECT_TRUE(canvas.ContainsScreenPoint(el, {540, 960 + 190 * s}));
  EXPECT_FALSE(canvas.ContainsScreenPoint(el, {540 + 110 * s, 960}));
}

TEST_F(UiLayoutTest, FillAmountIsClampedAndCutsTheQuad) {
  RectTransform& rt = CreateElement(root(), "Fill", {200, 20});
  Image& im = rt.Owner().AddComponent<Image>();
  struct Case {
    float in, kept;
  } cases[] = {{0.25f, 0.25f}, {1.5f, 1.0f}, {-2.0f, 0.0f}, {NAN, 0.0f}, {1.0f, 1.0f}};
  for (const Case& c : cases) {
    im.SetFillAmount(c.in);
    EXPECT_EQ(im.FillAmount(), c.kept) << c.in;
  }
  im.SetType(Image::Type::Filled);
  im.SetFillAmount(0.25f);
  const VertexList& vh = im.Geometry();
  ASSERT_EQ(vh.Count(), 4u);
  UIVertex bl, tr;
  vh.Read(0, bl);
  vh.Read(2, tr);
  // A quarter of the 200 units is kept from the left edge, -100 to -50. The texture coordinate is
  // cut by the same share, so the picture is cropped and not squeezed.
  EXPECT_EQ(bl.position.x, -100.0f);
  EXPECT_EQ(tr.position.x, -50.0f);
  EXPECT_EQ(tr.uv.x, 0.25f);
  // From the top, vertically.
  im.SetFillMethod(Image::FillMethod::Vertical);
  im.SetFillOrigin(Image::FillOrigin::End);
  vh.Read(0, bl);
  const VertexList& v2 = im.Geometry();
  v2.Read(0, bl);
  v2.Read(2, tr);
  // The top quarter of a height of 20: from 5 to 10.
  EXPECT_EQ(bl.position.y, 5.0f);
  EXPECT_EQ(tr.position.y, 10.0f);
  im.SetFillAmount(0.0f);
  // An empty fill gives no vertices at all, not a quad of zero width.
  EXPECT_EQ(im.Geometry().Count(), 0u);
  // A simple image ignores the fill.
  im.SetType(Image::Type::Simple);
  EXPECT_EQ(im.Geometry().Count(), 4u);
}

TEST_F(UiLayoutTest, TextIsOneQuadPerVisibleGlyphAligned) {
  // Stops the test here if the machine has no default font, since the text checks below need its
  // glyphs.
  ASSERT_NE(Font::Default(), nullptr) << "fonts-dejavu-core is needed";
  RectTransform& rt = CreateElement(root(), "Caption", {600, 100});
  Text& t = rt.Owner().AddComponent<Text>();
  t.SetText("Level 12");
  t.SetFontSize(50);
  t.SetColor({1, 0.5f, 0, 1});
  const VertexList& vh = t.Geometry();
  ASSERT_EQ(vh.Count(), 7u * 4u);  // the space draws nothing
  EXPECT_EQ(vh.Indices().size(), 7u * 6u);
  UIVertex v;
  // Vertex 5 belongs to the second glyph, which shows that the colour goes beyond the first quad.
  vh.Read(5, v);
  EXPECT_EQ(v.color, glm::vec4(1, 0.5f, 0, 1));
  // Finds the box around the inked quads. The start values are inside out, so the first vertex
  // replaces both.
  auto bounds = [](const VertexList& l) {
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (const UIVertex& x : l.Vertices()) {
      lo = glm::min(lo, glm::vec2(x.position));
      hi = glm::max(hi, glm::vec2(x.position));
    }
    return std::pair{lo, hi};
  };
  auto [lo, hi] = bounds(vh);
  // The tolerance is needed because centring goes by the glyphs' advances, while this box measures
  // their ink.
  EXPECT_NEAR((lo.x + hi.x) * 0.5f, 0.0f, 3.0f);        // centred
  EXPECT_NEAR(hi.x - lo.x, t.PreferredWidth(), 10.0f);  // ink vs advances
  EXPECT_GT(hi.y - lo.y, 25.0f);
  EXPECT_LT(hi.y - lo.y, 50.0f);
  EXPECT_GT(QuadCenter(vh, 1).x, QuadCenter(vh, 0).x);  // left to right

  t.SetAlignment(TextAlign::UpperLeft);
  std::tie(lo, hi) = bounds(t.Geometry());
  // The 600 x 100 rectangle has its left edge at -300 and its top at 50; the glyphs start near the
  // first and a little below the second.
  EXPECT_NEAR(lo.x, -300.0f, 6.0f);
  EXPECT_LT(hi.y, 50.0f);
  EXPECT_GT(hi.y, 30.0f);

  // Symbols the game's screens use are baked too.
  for (uint32_t cp : {0xE9u, 0x2605u, 0x21BBu, 0x2713u})
    EXPECT_TRUE(t.GetFont()->GetGlyph(cp).visible) << cp;
  // Two lines, and UTF-8 beyond ASCII is one glyph each.
  t.SetText(
      "Sp\xC3\xA9"
      "ed\nx");
  // Five glyphs on the first line and one on the second; the line break draws nothing. The literal
  // is split because the hex escape would otherwise take in the "ed" after it.
  EXPECT_EQ(t.Geometry().Count(), 6u * 4u);
}

TEST(Utf8, DecodesAndReplacesMalformedBytes) {
  EXPECT_EQ(DecodeUtf8("a\xC3\xA9\xE2\x82\xAC"), (std::vector<uint32_t>{'a', 0xE9, 0x20AC}));
  // A sequence cut off by the end of the text gives one replacement and reads no further.
  EXPECT_EQ(DecodeUtf8("\xC3"), (std::vector<uint32_t>{0xFFFD}));
  EXPECT_EQ(DecodeUtf8("\xFF"
                       "b"),
            (std::vector<uint32_t>{0xFFFD, 'b'}));
  // Each byte of the broken sequence gets its own replacement, and the letter that interrupted it
  // is kept.
  EXPECT_EQ(DecodeUtf8("\xE2\x82"
                       "c"),
            (std::vector<uint32_t>{0xFFFD, 0xFFFD, 'c'}));
}

TEST(FontLoad, ABrokenFileIsNamedInTheError) {
  try {
    // This file exists but holds no font, so the failure comes from its content; the missing path
    // below covers the failure to open.
    Font::Load(TS_SOURCE_DIR "/CMakeLists.txt");
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("CMakeLists.txt: not a TrueType font"), std::string::npos);
  }
  EXPECT_THROW(Font::Load("/nonexistent/font.ttf"), std::runtime_error);
}

TEST_F(UiLayoutTest, ATextureThatChangesFormatIsUploadedAnew) {
  auto mask = std::make_shared<PixelImage>();
  mask->width = mask->height = 4;
  mask->channels = 1;
  mask->pixels.assign(16, 255);
  // The image shares this pixel object, so the changes made to it further down reach the renderer
  // without another SetTexture.
  CreateElement(root(), "Mask").Owner().AddComponent<Image>().SetTexture(mask);
  auto uploaded = [&]() -> const render::OverlayTexture& {
    // The queue is emptied first, so batch 0 is the one from this render and not a leftover.
    render::Overlay::ClearQueue();
    eng.GetSystem<UiSystem>().Render();
    EXPECT_EQ(render::Overlay::Batches().size(), 1u);
    return render::OverlayTextures()[render::Overlay::Batches()[0].texture];
  };
  EXPECT_EQ(uploaded().format, render::Overlay::Format::R8);

  mask->channels = 4;  // same size, now RGBA
  mask->pixels.assign(64, 200);
  // The pixels were changed in place, behind the image's back, and the version is raised to mark
  // that.
  ++mask->version;
  const render::OverlayTexture& now = uploaded();
  EXPECT_EQ(now.format, render::Overlay::Format::RGBA8);
  EXPECT_EQ(now.pixels, mask->pixels);
  // The queue is static, so batches left in it would outlive this test.
  render::Overlay::ClearQueue();
}

TEST_F(UiLayoutTest, SlicedImagesKeepTheirCornersAtAnySize) {
  RectTransform& rt = CreateElement(root(), "Panel", {400, 200});
  Image& im = rt.Owner().AddComponent<Image>();
  im.SetTexture(RoundedRectTexture(64, 16));
  // The 16 pixel border of the texture is drawn 30 units wide, whatever the size of the panel.
  im.SetSliced(16, 30);
  const VertexList& vh = im.Geometry();
  ASSERT_EQ(vh.Count(), 9u * 4u);
  UIVertex corner_tr;
  vh.Read(0 * 4 + 2, corner_tr);  // bottom-left quad's top-right corner
  // The bottom-left corner of the panel is (-200, -100), and 30 units inwards from it is (-170,
  // -70). In the texture the same point is 16 / 64 = 0.25.
  EXPECT_EQ(glm::vec2(corner_tr.position), glm::vec2(-170, -70));
  EXPECT_EQ(corner_tr.uv, glm::vec2(0.25f, 0.25f));
  // The texture's corner pixel is transparent, its middle opaque.
  const PixelImage* tex = im.Texture();
  EXPECT_EQ(tex->pixels[3], 0);
  // Four bytes per pixel with alpha last: this is the alpha of row 32, column 32.
  EXPECT_EQ(tex->pixels[(32 * 64 + 32) * 4 + 3], 255);
}

TEST_F(UiLayoutTest, ATemplateImageWithACornerIsRoundAtItsSize) {
  const std::string path = testing_support::TempPath("round_button.json");
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before LoadFile reads it.
  std::ofstream(path) << R"({ "name": "Round", "components": {
      "RectTransform": { "Size": [120, 120] },
      "Image": { "Corner": 60 } },
    "children": [ { "name": "Bad", "components": { "Image": { "Corner": -1 } } } ] })";
  TemplateLibrary& lib = TemplateLibrary::Of(eng);
  const Template* t = lib.LoadFile(path);
  ASSERT_NE(t, nullptr);
  SceneObject* o = lib.Instantiate(*t, &root());
  ASSERT_NE(o, nullptr);
  // The bad corner of the child is reported as a problem and does not stop the build: the parent
  // is complete, and the child exists without a texture.
  ASSERT_EQ(lib.LastProblems().size(), 1u);
  EXPECT_NE(lib.LastProblems()[0].Text().find("Corner: expected a float >= 0"), std::string::npos)
      << lib.LastProblems()[0].Text();
  Image* im = o->GetComponent<Image>();
  ASSERT_NE(im->Texture(), nullptr);
  const VertexList& vh = im->Geometry();
  ASSERT_EQ(vh.Count(), 9u * 4u);  // nine slices: the corners meet in the middle
  UIVertex corner_tr;
  vh.Read(0 * 4 + 2, corner_tr);
  // A corner of 60 on a side of 120 reaches from -60 to 0, the centre. The slices between the
  // corners shrink to nothing but still count among the nine quads.
  EXPECT_EQ(glm::vec2(corner_tr.position), glm::vec2(0, 0));
  EXPECT_EQ(o->Find("Bad")->GetComponent<Image>()->Texture(), nullptr);
}
