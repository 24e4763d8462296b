// The component file installed for IBus names the engine this process registers, so that the input
// source the user picks is the one veln serves.
#include "platform/ibus/IBusInputMethod.h"

#include <gtest/gtest.h>
#include <ibus.h>

namespace veln::ibus {
namespace {

TEST(ComponentFileTest, NamesTheServedEngine)
{
    IBusComponent* component = ibus_component_new_from_file(VELN_IBUS_COMPONENT);
    ASSERT_NE(component, nullptr) << "the file does not parse";
    g_object_ref_sink(component);
    EXPECT_EQ(std::string(ibus_component_get_name(component)), IBusInputMethod::componentName);
    EXPECT_EQ(std::string(ibus_component_get_exec(component)), "veln");
    GList* engines = ibus_component_get_engines(component);
    ASSERT_EQ(g_list_length(engines), 1u);
    auto* engine = static_cast<IBusEngineDesc*>(engines->data);
    EXPECT_EQ(std::string(ibus_engine_desc_get_name(engine)), IBusInputMethod::engineName);
    EXPECT_EQ(std::string(ibus_engine_desc_get_longname(engine)), "Veln");
    g_list_free(engines);
    g_object_unref(component);
}

} // namespace
} // namespace veln::ibus
