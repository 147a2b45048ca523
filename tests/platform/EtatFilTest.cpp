#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/EtatFil.h"

namespace {

struct BlocA {
  int valeur = 1;
};
struct BlocB {
  int valeur = 2;
};
// Reached first by many threads at once.
struct BlocCourse {
  int valeur = 0;
};

}  // namespace

TEST(EtatFil, EachBlockTypeHasItsOwnBlockMadeOncePerThread) {
  BlocA& a = BlocFil<BlocA>();
  BlocB& b = BlocFil<BlocB>();
  EXPECT_NE(static_cast<void*>(&a), static_cast<void*>(&b));
  EXPECT_EQ(&a, &BlocFil<BlocA>());
  EXPECT_EQ(b.valeur, 2);
  EXPECT_NE(placeBloc<BlocA>.load(), 0);
  EXPECT_NE(placeBloc<BlocA>.load(), placeBloc<BlocB>.load());

  // Another thread starts from fresh blocks at the same places: what this
  // thread wrote is not seen there, and what it writes is not seen here.
  a.valeur = 41;
  int vuAilleurs = 0;
  std::thread([&] {
    vuAilleurs = BlocFil<BlocA>().valeur;
    BlocFil<BlocA>().valeur = 7;
  }).join();
  EXPECT_EQ(vuAilleurs, 1);
  EXPECT_EQ(BlocFil<BlocA>().valeur, 41);
}

TEST(EtatFil, ThreadsReachingANewBlockTypeTogetherAgreeOnItsPlace) {
  constexpr int kFils = 8;
  std::vector<int> places(kFils, -1);
  std::vector<int> valeurs(kFils, -1);
  std::vector<std::thread> fils;
  for (int i = 0; i < kFils; i++)
    fils.emplace_back([i, &places, &valeurs] {
      BlocCourse& c = BlocFil<BlocCourse>();
      c.valeur += i + 1;  // each thread's own block: only its own addition
      places[size_t(i)] = placeBloc<BlocCourse>.load();
      valeurs[size_t(i)] = BlocFil<BlocCourse>().valeur;
    });
  for (std::thread& f : fils) f.join();
  for (int i = 0; i < kFils; i++) {
    EXPECT_EQ(places[size_t(i)], places[0]);
    EXPECT_EQ(valeurs[size_t(i)], i + 1);
  }
  EXPECT_NE(places[0], 0);
}
