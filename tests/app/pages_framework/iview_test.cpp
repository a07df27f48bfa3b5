/*
 * Checks what a view and a controller do when they override almost nothing. Each unsupported
 * operation leaves one assertion report and gives a neutral answer, while a few notifications stay
 * silent. The last test follows ownership: a controller attaches itself in its constructor or
 * through SetView, and the view deletes it.
 */
#include <gtest/gtest.h>

#include "pages/framework/iview.h"

namespace
{

// A view that supports nothing but its item table.
class BARE_VIEW : public IView
{
public:
    int GetControlId(int index) override { return index; }
};

// A controller that supports nothing; counts its destruction.
class BARE_CONTROL : public IControls
{
public:
    BARE_CONTROL(IView* view, int* destroyed) : IControls(view), mDestroyed(destroyed) {}
    ~BARE_CONTROL() override { ++*mDestroyed; }

private:
    int* mDestroyed;
};

TEST(ViewInterface, UnsupportedOperationsReportOnceAndAnswerNeutrally)
{
    // Collects the assertion reports, so that they can be counted here.
    ASSERTION_CAPTURE reports;
    BARE_VIEW view;
    view.SetListItemText(1, 2, 0, u"x");
    EXPECT_EQ(reports.Count(), 1u);
    EXPECT_NE(reports.Entries()[0].find("iview.h"), std::string::npos) << reports.Entries()[0];
    EXPECT_NE(reports.Entries()[0].find("Condition: 0"), std::string::npos) << reports.Entries()[0];

    EXPECT_EQ(view.GetListItemText(1, 0, 0), u"");
    EXPECT_EQ(view.GetMapZoom(), 0.0);
    EXPECT_FALSE(view.HasListItem(1, 2));
    EXPECT_EQ(view.GetListItemCount(1), 0);
    // The setter above gave one report and the four getters one each, which makes five.
    EXPECT_EQ(reports.Count(), 5u);
}

TEST(ViewInterface, EndRetranslateAndReapplyAreSilent)
{
    ASSERTION_CAPTURE reports;
    BARE_VIEW view;
    view.EndView(4);
    view.RetranslateTexts();
    view.ReapplySkin();
    EXPECT_EQ(reports.Count(), 0u);
}

TEST(ViewInterface, TheViewOwnsTheControllerThatAttachedItself)
{
    int destroyed = 0;
    {
        BARE_VIEW view;
        auto* control = new BARE_CONTROL(&view, &destroyed);
        EXPECT_EQ(view.GetControl(), control);

        ASSERTION_CAPTURE reports;
        control->OnCommand(1145, 0); // a click the controller does not handle
        EXPECT_EQ(reports.Count(), 1u);
    }
    EXPECT_EQ(destroyed, 1);

    // SetView attaches an existing controller; a null view is ignored.
    BARE_VIEW other;
    // Made without a view, it belongs to nobody until SetView(&other). From then on other deletes
    // it, and destroyed, declared earlier, is still alive to be counted up.
    auto* control = new BARE_CONTROL(nullptr, &destroyed);
    control->SetView(nullptr);
    control->SetView(&other);
    EXPECT_EQ(other.GetControl(), control);
}

} // namespace
