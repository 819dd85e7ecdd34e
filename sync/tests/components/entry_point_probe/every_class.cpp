/*
 * Builds component objects with components.h as the only include, so it compiles only while that
 * header alone supplies the types, constructors and argument types used here. The result of
 * popup() is thrown away, which needs no more than the name of ComboPopup.
 */
#include "components/components.h"

void build_every_class()
{
    const QIcon icon;
    const QSize size(16, 16);
    Button button(QStringLiteral("b"), QStringLiteral("primary"));
    ToggleButton toggle;
    IconButton icon_button(QString(), icon, size, Qt::ToolButtonIconOnly);
    HoveredIconButton hovered(QString(), icon, size, Qt::ToolButtonTextUnderIcon);
    HoveredIconButton2 hovered2(QString(), icon, size, Qt::ToolButtonIconOnly);
    CheckableIconButton checkable(QString(), icon, icon, size, Qt::ToolButtonTextUnderIcon);
    (void)IconAlignment::Left;
    Label label(QStringLiteral("l"), QStringLiteral("field"));
    ClickableLabel clickable;
    GroupFrame frame;
    HorizontalLine horizontal;
    VerticalLine vertical;
    Dot dot(Qt::red, 7);
    (void)DotIcon(Qt::red);
    ComboBox combo;
    CustomComboBox custom;
    ComboStyledItemDelegate delegate(&custom);
    custom.set_item_delegate(&delegate);
    (void)custom.popup();
    // The braced pair names no type, so the header must also supply the item type it converts to.
    MetadataComboBox metadata({{0, QStringLiteral("A")}});
    TrackItemModel item(QStringLiteral("a.mov"), 1000, 0, MediaType::Video, QStringLiteral("/a.mov"));
    TrackLine line(2000, {item}, false);
    track::AudioTrack audio(QStringLiteral("a.wav"), std::nullopt, 1000, 0);
    track::VideoTrack video(QStringLiteral("a.mov"), QPixmap(), 1000, 0);
    Slider slider(10);
    FlowLayout flow;
}
