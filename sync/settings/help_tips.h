// Help buttons beside an option that open a white callout explaining it.
#pragma once

#include <QWidget>

#include "common/i18n_extensions.h"
#include "components/tool_tip.h"

class QPushButton;

// Shows an option widget and its help button in one row; a press on the button opens the
// callout that _view() builds.
class WidgetWithToolTip : public QWidget
{
    Q_OBJECT

public:
    // parent is only recorded: the holder is adopted by the layout it is added to.
    explicit WidgetWithToolTip(QWidget* widget, QWidget* parent = nullptr, int widget_stretch = 1);

    // For callouts opened later; an open one stays where it is.
    void set_placement(ToolTipPlacement placement);
    ToolTipPlacement placement() const { return _placement; }

    QPushButton* tool_tip_button;

public slots:
    void show_tool_tip();

protected:
    // A new content widget for each callout, or none to show nothing.
    virtual QWidget* _view() { return nullptr; }

private:
    ToolTipPlacement _placement = ToolTipPlacement::Top;
};

class MetadataTipView : public WidgetWithToolTip, public I18nMixin
{
    Q_OBJECT

public:
    explicit MetadataTipView(QWidget* widget, QWidget* parent = nullptr);

protected:
    QWidget* _view() override;
};

class LinearTimeModeTipView : public WidgetWithToolTip, public I18nMixin
{
    Q_OBJECT

public:
    explicit LinearTimeModeTipView(QWidget* widget, QWidget* parent = nullptr);

protected:
    QWidget* _view() override;
};

class Tip : public ToolTip
{
    Q_OBJECT

public:
    using ToolTip::ToolTip;
};
