// The real plug-in through the layer's loader: it attaches, its resources and entry point are
// found, and it detaches and unloads.
#include "platform/Platform.h"

#include <gtest/gtest.h>

namespace {

using namespace platform;

TEST(PluginLoad, AttachAndDetachRunThroughTheLoader)
{
    PlatformConfig config;
    config.backend = Backend::Headless;
    ASSERT_TRUE(initialise(config));
    std::string why;
    ModuleHandle module = loadModule(SMUDRA_FILTER_PATH, &why);
    ASSERT_NE(module, nullptr) << why;
    EXPECT_NE(findSymbol(module, "?ENTRYPOINT@@YAXFPAUFilterRecord@@PAJPAF@Z"), nullptr);
    EXPECT_NE(findResource(module, "PIPL", 16000), nullptr);
    char title[64];
    EXPECT_GT(loadString(module, 577, title, sizeof title), 0);   // the dialog's title text
    EXPECT_TRUE(freeModule(module));
    EXPECT_FALSE(isModule(module));
    EXPECT_FALSE(findClass("WarpMainClass", module, nullptr));   // classes go with the module
    shutdown();
}

}  // namespace
