// The generated build information names the compiler that really built this program.
#include "base/build_info.h"

#include <gtest/gtest.h>

#include <string>

TEST(BuildInfo, NamesTheCompilerThatBuiltIt) {
#if defined(__clang__)
  // Clang defines __GNUC__ too, so __clang__ has to be asked for first; otherwise a Clang build
  // would be expected to call itself GCC.
  EXPECT_EQ(CompilerName, "Clang");
  const std::string version = std::to_string(__clang_major__) + "." +
                              std::to_string(__clang_minor__) + "." +
                              std::to_string(__clang_patchlevel__);
#else
  EXPECT_EQ(CompilerName, "GCC");
  const std::string version = std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) +
                              "." + std::to_string(__GNUC_PATCHLEVEL__);
#endif
  EXPECT_EQ(CompilerVersion, version);
  EXPECT_EQ(ProgramTitle, "Skarnvik v" + std::string(ProgramVersion));
  // The version is written out here, so raising it means changing this line as well.
  EXPECT_EQ(ProgramVersion, "2.0");
}
