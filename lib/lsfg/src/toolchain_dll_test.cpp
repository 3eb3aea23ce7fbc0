// A DLL made by a real Windows toolchain (llvm-rc compiles the resource script, lld-link links a DLL
// with no entry point) holds the same stand-in shaders as the test writer's: the import must find the
// same set in it, which checks the PE walk against a layout the test writer did not choose.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "lsfg/shader_import.hpp"
#include "lsfg_testing/pe_writer.hpp"
#include "platform/testing/files.hpp"

namespace {

bool has_tool(const char* name) {
    return std::system((std::string("command -v ") + name + " > /dev/null 2>&1").c_str()) == 0;
}

TEST(ToolchainDll, HoldsTheSameShadersAsTheWrittenOne) {
    if (!has_tool("llvm-rc-14") || !has_tool("lld-link-14")) GTEST_SKIP() << "llvm-rc-14 or lld-link-14 missing";
    platform::testing::ScratchFolder folder{"hm_lsfg_toolchain"};
    std::ofstream script(folder / "shaders.rc");
    for (const uint32_t id : lsfg_testing::shader_resource_ids()) {
        const std::string name = "shader" + std::to_string(id) + ".dxbc";
        const std::vector<uint8_t> blob = lsfg_testing::stand_in_shader(id);
        platform::testing::write_file(folder / name, std::span<const uint8_t>(blob));
        script << id << " RCDATA \"" << name << "\"\n";
    }
    script.close();
    const std::string dir = folder.path().string();
    const std::string rc = "cd '" + dir + "' && llvm-rc-14 /fo shaders.res shaders.rc > rc.log 2>&1";
    ASSERT_EQ(std::system(rc.c_str()), 0) << platform::testing::file_text(folder / "rc.log").value_or("");
    const std::string link =
        "cd '" + dir + "' && lld-link-14 /dll /noentry /machine:x64 /out:Lossless.dll shaders.res > link.log 2>&1";
    ASSERT_EQ(std::system(link.c_str()), 0) << platform::testing::file_text(folder / "link.log").value_or("");

    lsfg::ShaderMap fromToolchain;
    std::string error;
    ASSERT_TRUE(load_lossless_shaders(folder / "Lossless.dll", {}, fromToolchain, error)) << error;
    lsfg::ShaderMap fromWriter;
    ASSERT_TRUE(translate_lossless_shaders(lsfg_testing::stand_in_dll(), fromWriter, error)) << error;
    EXPECT_EQ(fromToolchain.size(), 52u);
    EXPECT_EQ(fromToolchain, fromWriter);
}

}  // namespace
