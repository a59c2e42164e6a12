// Tests of finding the program's forms by their class or a base class.
#include "base/ui/form_routines.h"

#include <memory>

#include <gtest/gtest.h>

#include "base/ui/test_application.h"

namespace kv::base {
namespace {

class TEditForm : public QWidget {};
class TSpecialEditForm : public TEditForm {};
class TOtherForm : public QWidget {};

TEST(FormRoutines, FormsAreFoundByTheirClassOrABaseClass) {
    test::TestApplication();
    EXPECT_FALSE(ActivateFormOfClass<TEditForm>());
    CloseFormOfClass<TEditForm>();  // none open: nothing happens

    auto other = std::make_unique<TOtherForm>();
    auto special = std::make_unique<TSpecialEditForm>();
    other->show();
    special->show();
    EXPECT_EQ(FindFormOfClass<TEditForm>(), special.get());
    EXPECT_TRUE(ActivateFormOfClass<TEditForm>());
    EXPECT_TRUE(ActivateFormOfClass<TSpecialEditForm>());

    CloseFormOfClass<TEditForm>();
    EXPECT_FALSE(special->isVisible());
    EXPECT_TRUE(other->isVisible());
    EXPECT_FALSE(ActivateFormOfClass<TEditForm>());  // a closed window is no longer open
    EXPECT_TRUE(ActivateFormOfClass<QWidget>());
}

}  // namespace
}  // namespace kv::base
