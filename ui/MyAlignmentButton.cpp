/*
 * The contentRect argument is ignored, and only bounds() and titleEdgeInsets() decide the result.
 */
#include "ui/MyAlignmentButton.h"

platform::CGRect MyAlignmentButton::titleRectForContentRect(const platform::CGRect&) const
{
    return platform::UIEdgeInsetsInsetRect(bounds(), titleEdgeInsets());
}
