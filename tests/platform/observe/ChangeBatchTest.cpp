// A model object's fields declared with its change batch: their signals go out together in a
// later turn, once per field, in declaration order; derived values only when they changed.
#include "platform/observe/ChangeBatch.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/observe/Derived.h"
#include "platform/observe/Published.h"

namespace ambio::platform {
namespace {

void turnLoop() { QCoreApplication::processEvents(); }

class Model : public QObject {
  Q_OBJECT
 public:
  Model() {
    loudest_.follow(levels);
    changes_.forget();
  }
  int loudest() const { return levels->empty() ? 0 : *std::ranges::max_element(*levels); }

 signals:
  void phaseChanged();
  void statusChanged();
  void levelsChanged();
  void loudestChanged();

 private:
  ChangeBatch changes_{this};

 public:
  Published<int> phase{changes_, &Model::phaseChanged, 0};
  Published<std::string> status{changes_, &Model::statusChanged};
  Published<std::vector<int>> levels{changes_, &Model::levelsChanged};

 private:
  Derived<int> loudest_{changes_, &Model::loudestChanged, [this] { return loudest(); }};
};

// The signals heard from a model, by name, in the order they arrive.
struct Heard {
  explicit Heard(Model& model) {
    const auto hear = [this, &model](void (Model::*signal)(), std::string name) {
      QObject::connect(&model, signal, &context, [this, name] {
        names.push_back(name);
        if (onSignal) onSignal(name);
      });
    };
    hear(&Model::phaseChanged, "phase");
    hear(&Model::statusChanged, "status");
    hear(&Model::levelsChanged, "levels");
    hear(&Model::loudestChanged, "loudest");
  }
  std::vector<std::string> names;
  std::function<void(const std::string&)> onSignal;
  QObject context;
};

using Names = std::vector<std::string>;

TEST(ChangeBatch, FieldsSetInOneTurnSignalOnceEachInALaterTurnInDeclarationOrder) {
  Model model;
  Heard heard(model);
  model.status.set("a");
  model.levels.set({1, 2});
  model.status.set("b");
  model.phase.set(model.phase.value());  // a set of the same value is still a change
  EXPECT_TRUE(heard.names.empty()) << "never inside the operation";
  turnLoop();
  EXPECT_EQ(heard.names, (Names{"phase", "status", "levels", "loudest"}));
  turnLoop();
  EXPECT_EQ(heard.names.size(), 4u) << "nothing more without a new set";
}

TEST(ChangeBatch, ADerivedValueSignalsOnlyWhenItChanged) {
  struct Case {
    const char* name;
    std::vector<int> levels;
    Names expected;
  };
  // The model starts without levels: its loudest level reads 0.
  const Case cases[] = {
      {"the same loudest level", {0, -3}, {"levels"}},
      {"a new loudest level", {4, -3}, {"levels", "loudest"}},
  };
  for (const auto& c : cases) {
    Model model;
    Heard heard(model);
    model.levels.set(c.levels);
    turnLoop();
    EXPECT_EQ(heard.names, c.expected) << c.name;
  }
}

TEST(ChangeBatch, TheStartingStateSignalsNothing) {
  Model model;  // forgets what it set while it was built, derived values included
  Heard heard(model);
  turnLoop();
  model.levels.set({});
  turnLoop();
  EXPECT_EQ(heard.names, Names{"levels"});
}

TEST(ChangeBatch, ASlotThatSetsAFieldIsHeardInTheNextTurn) {
  Model model;
  Heard heard(model);
  heard.onSignal = [&](const std::string& name) {
    if (name == "status") model.phase.set(2);
  };
  model.status.set("measuring");
  turnLoop();
  EXPECT_EQ(heard.names, Names{"status"});
  turnLoop();
  EXPECT_EQ(heard.names, (Names{"status", "phase"}));
}

TEST(ChangeBatch, NothingGoesOutOnceTheOwnerIsGone) {
  auto model = std::make_unique<Model>();
  Heard heard(*model);
  model->status.set("a");
  model.reset();
  turnLoop();
  EXPECT_TRUE(heard.names.empty());

  // A slot may destroy the owner: the signals after it are dropped.
  model = std::make_unique<Model>();
  Heard closing(*model);
  closing.onSignal = [&](const std::string&) { model.reset(); };
  model->phase.set(1);
  model->status.set("b");
  turnLoop();
  EXPECT_EQ(closing.names, Names{"phase"});
}

}  // namespace
}  // namespace ambio::platform

#include "ChangeBatchTest.moc"
