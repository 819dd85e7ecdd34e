/*
 * Supplies the rows of the export choice lists and the read-only models that serve them. A model
 * factory builds a list of records, wraps it in a model and returns that in a shared pointer; a
 * view then asks for a label or the whole record, both through row_data. The three model classes
 * differ only in their record type, so one macro writes their method bodies.
 */
#include "export/models.h"

#include "common/i18n_extensions.h"

namespace {

// Rows answer by the index's row alone; anything outside the list is empty.
template <typename Row>
QVariant row_data(const QList<Row>& rows, const QModelIndex& index, int role)
{
    const int row = index.row();
    if (row < 0 || row >= rows.size()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return rows[row].label();
    }
    if (role == Qt::UserRole) {
        return QVariant::fromValue(rows[row]);
    }
    return {};
}

// The DF rows repeat the fps of the row before them, 29.97 and 59.94, so a rate is identified only
// by fps and is_df together. The order matters to audio_frame_rates_model, which cuts the list by
// position.
QList<FrameRateOption> project_rates()
{
    return {
        {QStringLiteral("23.98 FPS"), 23.98, false}, {QStringLiteral("24 FPS"), 24, false},
        {QStringLiteral("25 FPS"), 25, false},       {QStringLiteral("29.97 FPS"), 29.97, false},
        {QStringLiteral("29.97 FPS DF"), 29.97, true}, {QStringLiteral("30 FPS"), 30, false},
        {QStringLiteral("50 FPS"), 50, false},       {QStringLiteral("59.94 FPS"), 59.94, false},
        {QStringLiteral("59.94 FPS DF"), 59.94, true}, {QStringLiteral("60.00 FPS"), 60, false},
    };
}

}  // namespace

// The method bodies of the three models; member names the list to serve. The indexes built here
// point into that list's storage, which stays put because the list is const, so their pointers are
// valid only as long as the model lives.
#define VELMORA_OPTION_MODEL_BODY(Model, member)                                      \
    QVariant Model::data(const QModelIndex& index, int role) const                    \
    {                                                                                 \
        return row_data(member, index, role);                                         \
    }                                                                                 \
    int Model::rowCount(const QModelIndex&) const                                     \
    {                                                                                 \
        return int(member.size());                                                    \
    }                                                                                 \
    QModelIndexList Model::persistentIndexList() const                                \
    {                                                                                 \
        QModelIndexList indexes;                                                      \
        indexes.reserve(member.size());                                               \
        for (int row = 0; row < member.size(); ++row) {                               \
            indexes.append(createIndex(row, 1, &member[row]));                        \
        }                                                                             \
        return indexes;                                                               \
    }

FrameRateListModel::FrameRateListModel(const QList<FrameRateOption>& frame_rates, QObject* parent)
    : QAbstractListModel(parent), frame_rates(frame_rates)
{
}
VELMORA_OPTION_MODEL_BODY(FrameRateListModel, frame_rates)

VideoFormatListModel::VideoFormatListModel(const QList<ResolutionOption>& formats, QObject* parent)
    : QAbstractListModel(parent), formats(formats)
{
}
VELMORA_OPTION_MODEL_BODY(VideoFormatListModel, formats)

AudioFormatListModel::AudioFormatListModel(const QList<AudioFormatOption>& formats, QObject* parent)
    : QAbstractListModel(parent), formats(formats)
{
}
VELMORA_OPTION_MODEL_BODY(AudioFormatListModel, formats)

#undef VELMORA_OPTION_MODEL_BODY

std::shared_ptr<FrameRateListModel> project_frame_rates_model()
{
    // No QObject parent is passed, because the shared pointer owns the model and a parent would
    // delete it as well.
    return std::make_shared<FrameRateListModel>(project_rates());
}

std::shared_ptr<FrameRateListModel> offset_frame_rates_model()
{
    // A literal, not a key: the row reads the same in every language.
    QList<FrameRateOption> rates{{QStringLiteral("framerate not set"), 0, false}};
    // Each project row moves down by one: "24 FPS" is row 1 in the project list and row 2 here, so
    // row numbers cannot be carried from one list to the other.
    rates.append(project_rates());
    return std::make_shared<FrameRateListModel>(rates);
}

std::shared_ptr<FrameRateListModel> audio_frame_rates_model()
{
    // The label is translated once, when the model is built, and does not follow a later language
    // change.
    QList<FrameRateOption> rates{{I18nMixin::translate("setting_language_auto"), 0, false}};
    // mid(0, 6) takes rows 0 to 5, "23.98 FPS" to "30 FPS" with the 29.97 DF row among them, so
    // the model has seven rows. A rate inserted before "30 FPS" in project_rates would push that
    // row out.
    rates.append(project_rates().mid(0, 6));
    return std::make_shared<FrameRateListModel>(rates);
}

std::shared_ptr<VideoFormatListModel> video_formats_model(const std::optional<QList<ResolutionOption>>& formats)
{
    return std::make_shared<VideoFormatListModel>(formats.value_or(PRESET_RESOLUTIONS));
}

std::shared_ptr<AudioFormatListModel> audio_formats_model()
{
    return std::make_shared<AudioFormatListModel>(QList<AudioFormatOption>{
        {QStringLiteral("32.0 kHz"), 32},
        {QStringLiteral("44.1 kHz"), 44.1},
        {QStringLiteral("48.0 kHz"), 48},
        {QStringLiteral("88.2 kHz"), 88.2},
        {QStringLiteral("96.0 kHz"), 96},
    });
}

QList<common::Tag> tags()
{
    struct Row {
        int id;
        const char* key;
        QColor color;
    };
    // The position in this table is not the id: the second row, blue, has id 4. The table is built
    // once and holds translation keys, while the names are looked up at each call.
    static const Row rows[] = {
        {0, "export_tags_no", QColor(0, 0, 0, 0)},
        {4, "export_tags_blue", QColor(0, 0, 255, 255)},
        {7, "export_tags_orange", QColor(255, 128, 0, 255)},
        {3, "export_tags_purple", QColor(177, 112, 211, 255)},
        {1, "export_tags_grey", QColor(156, 156, 160, 255)},
        {5, "export_tags_yellow", QColor(247, 206, 53, 255)},
        {2, "export_tags_green", QColor(77, 207, 96, 255)},
        {6, "export_tags_red", QColor(247, 92, 82, 255)},
    };
    QList<common::Tag> result;
    for (const Row& row : rows) {
        result.append(common::Tag(row.id, I18nMixin::translate(row.key), row.color));
    }
    return result;
}
