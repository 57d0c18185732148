#pragma once
// What a side menu reports: the chosen entry's tag.
class MyMenuView;

class MenuViewDelegate {
public:
    virtual ~MenuViewDelegate() = default;
    // menuView:clickRowIndex:
    virtual void menuView(MyMenuView& menuView, long clickRowIndex) = 0;
};
