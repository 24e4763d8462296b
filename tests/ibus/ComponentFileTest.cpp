// The component files made for IBus name the engine this process registers, so that the input
// source the user picks is the one veln serves, and name the program IBus starts by its absolute
// path (the daemon does not search the PATH): the built program in the build tree's component, the
// installed one in the component that is installed.
#include "platform/ibus/IBusInputMethod.h"

#include <gtest/gtest.h>
#include <ibus.h>

#include <filesystem>

namespace veln::ibus {
namespace {

TEST(ComponentFileTest, NamesTheServedEngineAndTheProgramByItsAbsolutePath)
{
    struct Case {
        const char* name;
        const char* file;
        std::string exec;
    };
    const Case cases[] = {
        {"the build tree's", VELN_IBUS_COMPONENT, VELN_BINARY},
        {"the installed", VELN_IBUS_INSTALLED_COMPONENT, VELN_INSTALLED_PROGRAM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IBusComponent* component = ibus_component_new_from_file(c.file);
        ASSERT_NE(component, nullptr) << "the file does not parse";
        g_object_ref_sink(component);
        EXPECT_EQ(std::string(ibus_component_get_name(component)), IBusInputMethod::componentName);
        EXPECT_EQ(std::string(ibus_component_get_exec(component)), c.exec);
        EXPECT_TRUE(std::filesystem::path(c.exec).is_absolute());
        GList* engines = ibus_component_get_engines(component);
        ASSERT_EQ(g_list_length(engines), 1u);
        auto* engine = static_cast<IBusEngineDesc*>(engines->data);
        EXPECT_EQ(std::string(ibus_engine_desc_get_name(engine)), IBusInputMethod::engineName);
        EXPECT_EQ(std::string(ibus_engine_desc_get_longname(engine)), "Veln");
        EXPECT_TRUE(std::filesystem::path(ibus_engine_desc_get_icon(engine)).is_absolute());
        g_list_free(engines);
        g_object_unref(component);
    }
}

} // namespace
} // namespace veln::ibus
