/*
 * Tears a widget down in order: the ZTComponent part first, then the object deletes itself.
 */
#include "framework/widgets/DisplayWidget.h"

DisplayWidget::DisplayWidget (ZTCore* instanceCore)
    : ZTComponent (instanceCore, this)
{
}

void DisplayWidget::Destroy()
{
    ZTComponent::Destroy();
    delete this;
}
