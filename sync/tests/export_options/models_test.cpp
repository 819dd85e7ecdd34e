/*
 * Checks the list models behind the export options by calling their factory functions and reading
 * the rows back through the display and user roles. The expected rows are literal tables, compared
 * both with the role data and with the lists the models expose. One table of project rates serves
 * three factories, because the offset and audio lists are built from the same rows with one row in
 * front. Some texts are translated when a factory runs, so tests that depend on them set the
 * shared LanguageManager first, and a fixture puts English back afterwards.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QStringListModel>

#include "common/language_manager.h"
#include "export/models.h"

namespace {

// One expected row. The drop-frame flag is kept apart from the rate because 29.97 and 29.97 DF
// share the same fps value and differ only in label and flag.
struct Rate {
    const char* label;
    double fps;
    bool is_df;
};

// The order is part of the expectation. The first six rows, up to 30 FPS, are also the audio list,
// so a rate inserted among them changes that test too.
const Rate kProject[] = {
    {"23.98 FPS", 23.98, false}, {"24 FPS", 24, false},       {"25 FPS", 25, false},
    {"29.97 FPS", 29.97, false}, {"29.97 FPS DF", 29.97, true}, {"30 FPS", 30, false},
    {"50 FPS", 50, false},       {"59.94 FPS", 59.94, false}, {"59.94 FPS DF", 59.94, true},
    {"60.00 FPS", 60, false},
};

void expect_rates(const FrameRateListModel& model, const std::vector<Rate>& rates)
{
    // A wrong count leaves only this helper, which keeps the loop from reading rows that do not
    // exist; the calling test carries on with its next list.
    ASSERT_EQ(model.rowCount(), int(rates.size()));
    for (int row = 0; row < int(rates.size()); ++row) {
        SCOPED_TRACE(row);
        const QModelIndex index = model.index(row);
        EXPECT_EQ(model.data(index, Qt::DisplayRole).toString(), QString::fromUtf8(rates[row].label));
        // value() returns a default-built option when the variant holds another type, so a wrongly
        // stored row shows up in the comparison that follows.
        const auto option = model.data(index, Qt::UserRole).value<FrameRateOption>();
        EXPECT_EQ(option, FrameRateOption(QString::fromUtf8(rates[row].label), rates[row].fps, rates[row].is_df));
        // Written as decimals, not as 24000/1001 and its kin.
        EXPECT_EQ(option.fps(), rates[row].fps);
        EXPECT_EQ(model.frame_rates[row], option);
    }
}

class Language : public ::testing::Test {
protected:
    // The language lives in a process-wide instance, so without this a test that ends in Chinese
    // would change the texts seen by the tests after it.
    void TearDown() override { LanguageManager::instance().set_language(LanguageManager::Language::English, false); }
};

TEST(OptionModels, FrameRateFactoriesListTheirRowsInOrder)
{
    // The temporary pointer lives until the whole call ends, so the reference handed to the helper
    // stays valid.
    expect_rates(*project_frame_rates_model(), {std::begin(kProject), std::end(kProject)});

    std::vector<Rate> offset{{"framerate not set", 0, false}};
    offset.insert(offset.end(), std::begin(kProject), std::end(kProject));
    expect_rates(*offset_frame_rates_model(), offset);

    // The first audio row is translated, so the language is fixed before the factory runs.
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    std::vector<Rate> audio{{"Auto", 0, false}};
    // Adding 6 stops just before 50 FPS, which makes seven audio rows together with Auto.
    audio.insert(audio.end(), std::begin(kProject), std::begin(kProject) + 6);
    expect_rates(*audio_frame_rates_model(), audio);
}

TEST(OptionModels, AudioRatesAreKilohertzDoubles)
{
    const auto model = audio_formats_model();
    const std::pair<const char*, double> rows[] = {
        {"32.0 kHz", 32}, {"44.1 kHz", 44.1}, {"48.0 kHz", 48}, {"88.2 kHz", 88.2}, {"96.0 kHz", 96}};
    ASSERT_EQ(model->rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(model->data(model->index(row), Qt::DisplayRole).toString(), rows[row].first);
        const auto option = model->data(model->index(row), Qt::UserRole).value<AudioFormatOption>();
        EXPECT_EQ(option.audio_rate(), rows[row].second);
    }
    // What the XML export hands the engine.
    EXPECT_EQ(int(model->formats[1].audio_rate() * 1000), 44100);
}

TEST(OptionModels, VideoFormatsArePresetsUnlessAListIsGiven)
{
    const auto presets = video_formats_model();
    ASSERT_EQ(presets->rowCount(), 22);
    EXPECT_EQ(presets->formats, PRESET_RESOLUTIONS);
    EXPECT_EQ(presets->data(presets->index(0), Qt::DisplayRole).toString(), "PAL (720x576)");
    EXPECT_EQ(presets->data(presets->index(21), Qt::UserRole).value<ResolutionOption>(),
              ResolutionOption(ResolutionMode::Preset, "8K (8192x4320)", 8192, 4320));

    // An empty list counts as a given list: it yields no rows and does not fall back to the
    // presets.
    EXPECT_EQ(video_formats_model(QList<ResolutionOption>{})->rowCount(), 0);
    const ResolutionOption custom(ResolutionMode::Custom, "Custom", 10, 20);
    const auto own = video_formats_model(QList<ResolutionOption>{custom});
    ASSERT_EQ(own->rowCount(), 1);
    EXPECT_EQ(own->data(own->index(0), Qt::UserRole).value<ResolutionOption>(), custom);
}

// The contract the combo box relies on, for every model: the row alone answers, other roles
// and rows outside the list are empty, and one index per row comes out in column 1.
TEST(OptionModels, AnswerByRowAloneAndOnlyForDisplayAndUserRoles)
{
    std::vector<std::shared_ptr<QAbstractListModel>> models = {
        project_frame_rates_model(), offset_frame_rates_model(), audio_frame_rates_model(),
        video_formats_model(),       audio_formats_model(),      std::make_shared<FrameRateListModel>()};
    QStringListModel other(QStringList{"a", "b", "c", "d"});
    for (const auto& model : models) {
        SCOPED_TRACE(model->metaObject()->className());
        // The tester exercises the model as soon as it is built, and in Fatal mode an
        // inconsistency ends the test program instead of marking one failure.
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        const int rows = model->rowCount();
        // The count is expected to ignore its parent, so asking below row 0 gives the same number
        // as asking at the root.
        EXPECT_EQ(model->rowCount(model->index(0)), rows);

        QModelIndexList indexes;
        // The base class keeps persistentIndexList() protected, so the call has to go through the
        // concrete type. A model type without a cast here would leave the list empty and fail the
        // size check as soon as it had rows.
        if (auto* m = dynamic_cast<FrameRateListModel*>(model.get())) indexes = m->persistentIndexList();
        if (auto* m = dynamic_cast<VideoFormatListModel*>(model.get())) indexes = m->persistentIndexList();
        if (auto* m = dynamic_cast<AudioFormatListModel*>(model.get())) indexes = m->persistentIndexList();
        ASSERT_EQ(indexes.size(), rows);
        for (int row = 0; row < rows; ++row) {
            EXPECT_EQ(indexes[row].row(), row);
            EXPECT_EQ(indexes[row].column(), 1);
            EXPECT_EQ(indexes[row].internalPointer() != nullptr, true);
            // The left index has column 1 and the right one column 0, so equal data shows that the
            // column plays no part.
            EXPECT_EQ(model->data(indexes[row]), model->data(model->index(row)));
            for (int role : {int(Qt::DecorationRole), int(Qt::EditRole), int(Qt::ToolTipRole), int(Qt::UserRole) + 1}) {
                EXPECT_FALSE(model->data(model->index(row), role).isValid()) << role;
            }
        }
        // The index belongs to a different model, so the answer can only come from its row number.
        // The guard skips models that have no row 3.
        if (rows > 3) {
            EXPECT_EQ(model->data(other.index(3)), model->data(model->index(3)));
        }
        // Indexes of a longer list: rows past the end are empty, as is the invalid index.
        QStringList many;
        // Forty rows keep both probes valid in the longer list: the longest option list has 22
        // rows, so the furthest probe is row 27. An invalid index would only repeat the last check
        // of the loop.
        for (int i = 0; i < 40; ++i) many << QString::number(i);
        QStringListModel longer(many);
        for (int row : {rows, rows + 5}) {
            EXPECT_FALSE(model->data(longer.index(row), Qt::DisplayRole).isValid()) << row;
            EXPECT_FALSE(model->data(longer.index(row), Qt::UserRole).isValid()) << row;
        }
        EXPECT_FALSE(model->data(QModelIndex()).isValid());
    }
}

TEST(OptionModels, EachCallBuildsANewModelWithEqualRows)
{
    const auto a = project_frame_rates_model();
    const auto b = project_frame_rates_model();
    // Both models are held at the same time, so different addresses really mean different objects.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->frame_rates, b->frame_rates);
}

TEST_F(Language, TranslatedRowsFollowTheLanguageOfTheirFactoryCall)
{
    // The English lists are built and kept before the switch, so the end of the test can tell
    // texts fixed at the factory call from texts looked up on each read.
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    const auto english = audio_frame_rates_model();
    const auto english_tags = tags();
    LanguageManager::instance().set_language(LanguageManager::Language::Chinese, false);
    EXPECT_EQ(audio_frame_rates_model()->frame_rates[0].label(), QString::fromUtf8("自动"));
    // This row is not translated: it reads the same under Chinese as under English.
    EXPECT_EQ(offset_frame_rates_model()->frame_rates[0].label(), "framerate not set");
    EXPECT_EQ(offset_frame_rates_model()->frame_rates[0].fps(), 0);
    EXPECT_EQ(tags()[1].name(), QString::fromUtf8("蓝色"));
    // Lists already built keep their texts.
    EXPECT_EQ(english->frame_rates[0].label(), "Auto");
    EXPECT_EQ(english_tags[1].name(), "Blue");
}

TEST_F(Language, TagsComeInDisplayOrderWithFinderColourNumbers)
{
    LanguageManager::instance().set_language(LanguageManager::Language::English, false);
    // Row position and id differ, for example row 1 has id 4, so code that needs a tag must look
    // it up by id and not by row.
    const struct {
        int id;
        const char* name;
        QColor color;
    } expected[] = {
        {0, "No Tags", QColor(0, 0, 0, 0)},          {4, "Blue", QColor(0, 0, 255)},
        {7, "Orange", QColor(255, 128, 0)},          {3, "Purple", QColor(177, 112, 211)},
        {1, "Grey", QColor(156, 156, 160)},          {5, "Yellow", QColor(247, 206, 53)},
        {2, "Green", QColor(77, 207, 96)},           {6, "Red", QColor(247, 92, 82)},
    };
    const auto list = tags();
    ASSERT_EQ(list.size(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(list[i].id(), expected[i].id);
        EXPECT_EQ(list[i].name(), expected[i].name);
        EXPECT_EQ(list[i].color(), expected[i].color);
    }
    // Without its alpha this colour would be plain black; full transparency is what marks the row
    // as having no colour.
    EXPECT_EQ(list[0].color().alpha(), 0);
}

}  // namespace
