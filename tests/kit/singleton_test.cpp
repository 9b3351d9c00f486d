/*
 * Checks how scene singletons are found, lost and replaced. A lookup searches for an active
 * instance, logs an error when there is none, and keeps what it found until that object is
 * destroyed. The global host instead makes its own object when first asked for, and adds a service
 * of a given type once. Both keep static state, so a test must not count on what an earlier one
 * left.
 */
#include "kit/mono_singleton.h"
#include "kit/qo_global.h"
#include "kit/update_driver.h"
#include "tests/support/test_support.h"

using namespace engine;

namespace {
class GameManager : public MonoSingleton<GameManager> {};

const std::string kMissing =
    "空引用, 请检查你的场景中是否存在该单例;或者在你调用的时候该单例尚且没有Awake();\n"
    "GameManager is null!!!";

using Singletons = testing_support::EngineTest;
}  // namespace

TEST_F(Singletons, MissingInstanceLogsAndIsFoundOnceActive) {
  SceneObject& o = Make("gm");
  // Switched off before the component is added, so the instance exists but the lookups below must
  // not find it.
  o.SetActive(false);
  auto& gm = o.AddComponent<GameManager>();
  LogCapture log;
  EXPECT_EQ(GameManager::Instance(), nullptr);
  EXPECT_EQ(GameManager::Instance(), nullptr);  // searches and logs again
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
  EXPECT_TRUE(log.Contains(LogLevel::Error, kMissing));
  EXPECT_TRUE(GameManager::IsNull());
  o.SetActive(true);
  EXPECT_EQ(GameManager::Instance(), &gm);
  EXPECT_FALSE(GameManager::IsNull());
  // Still two: a lookup that succeeds logs nothing.
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
}

TEST_F(Singletons, DestroyedInstanceIsReplacedByTheNextOne) {
  SceneObject& a = Make("a");
  a.AddComponent<GameManager>();
  SceneObject& b = Make("b");
  auto& second = b.AddComponent<GameManager>();
  GameManager* first = GameManager::Instance();
  EXPECT_EQ(first, a.GetComponent<GameManager>());  // the search's first, kept while it lives
  EXPECT_EQ(GameManager::Instance(), first);
  scene().Destroy(a);
  // The kept reference reads as null right after Destroy, with no frame in between.
  EXPECT_TRUE(GameManager::IsNull());
  EXPECT_EQ(GameManager::Instance(), &second);
}

TEST_F(Singletons, GlobalHostIsMadeOnceAndAddsEachServiceOnce) {
  QoGlobal* host = QoGlobal::Instance();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->Owner().Name(), "[QoGlobal]");
  EXPECT_EQ(QoGlobal::Instance(), host);
  EXPECT_EQ(scene().Roots().size(), 1u);

  // The list is static, so it is emptied here to make the sizes below count only this test's
  // services.
  GlobalBase::GlobalBases.clear();
  host->AddGlobal<UpdateDriver>();
  host->AddGlobal<UpdateDriver>();
  std::vector<UpdateDriver*> found;
  host->Owner().GetComponentsInChildren(found);
  EXPECT_EQ(found.size(), 1u);
  ASSERT_EQ(GlobalBase::GlobalBases.size(), 1u);
  // The list must hold the very component that sits under the host, not a second one.
  EXPECT_EQ(GlobalBase::GlobalBases[0].Get(), found[0]);
  EXPECT_EQ(host->Globals(), (std::vector<std::string>{"UpdateDriver"}));

  // A plain GlobalBase is never registered.
  Make("plain").AddComponent<GlobalBase>();
  EXPECT_EQ(GlobalBase::GlobalBases.size(), 1u);

  // A destroyed host is replaced by a fresh one with an empty list.
  scene().Destroy(host->Owner());
  QoGlobal* again = QoGlobal::Instance();
  EXPECT_NE(again, nullptr);
  EXPECT_TRUE(again->Globals().empty());
}
