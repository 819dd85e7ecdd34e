// Variant <-> mpv node conversion.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <cstring>

#include "mpv/mpv_node.h"

using mpv::qt::node_builder;
using mpv::qt::node_to_variant;

namespace {

// A compact text form of a node tree, e.g. "[s:loadfile,i:-1,{k:s:v}]".
std::string describe(const mpv_node& node)
{
    // The format tells which union member is set, so each case reads only its own. The letter in
    // front keeps equal values of different types apart: a flag gives f:1, an integer i:1.
    switch (node.format) {
    case MPV_FORMAT_STRING:
        return std::string("s:") + node.u.string;
    case MPV_FORMAT_FLAG:
        return "f:" + std::to_string(node.u.flag);
    case MPV_FORMAT_INT64:
        return "i:" + std::to_string(node.u.int64);
    case MPV_FORMAT_DOUBLE:
        // QByteArray::number writes 1.5 as "1.5", where std::to_string would give "1.500000".
        return "d:" + QByteArray::number(node.u.double_).toStdString();
    case MPV_FORMAT_NODE_ARRAY:
    case MPV_FORMAT_NODE_MAP: {
        // Arrays and maps share one list structure, but only a map has keys; an array's keys
        // pointer may be null and must not be read.
        const bool map = node.format == MPV_FORMAT_NODE_MAP;
        std::string text = map ? "{" : "[";
        for (int i = 0; i < node.u.list->num; ++i) {
            text += (i ? "," : "") + (map ? std::string(node.u.list->keys[i]) + ":" : "") + describe(node.u.list->values[i]);
        }
        return text + (map ? "}" : "]");
    }
    case MPV_FORMAT_NONE:
        return "none";
    // An unexpected format shows up as a mismatch in the compared text.
    default:
        return "?";
    }
}

}  // namespace

TEST(MpvNode, VariantsBecomeNodeTrees)
{
    struct Case {
        QVariant value;
        std::string tree;
    };
    // A QVariantHash has no fixed order, so its expected tree in key order requires the builder to
    // sort. Types without a node form, such as float and QByteArray, become none, and inside a
    // list none keeps its place, so later arguments do not move up. 1 << 40 needs the 64-bit
    // integer.
    const Case cases[] = {
        {QVariantList{"loadfile", "/a b/c.mov", "replace"}, "[s:loadfile,s:/a b/c.mov,s:replace]"},
        {QStringList{"stop"}, "[s:stop]"},
        {QVariant(-1), "i:-1"},
        {QVariant(qlonglong(1) << 40), "i:1099511627776"},
        {QVariant(7u), "i:7"},
        {QVariant(true), "f:1"},
        {QVariant(false), "f:0"},
        {QVariant(1.5), "d:1.5"},
        {QVariant(QStringLiteral("é")), "s:\xc3\xa9"},
        {QVariantMap{{"start", "4.0"}, {"cscale", "bilinear"}}, "{cscale:s:bilinear,start:s:4.0}"},
        {QVariantHash{{"b", 2}, {"a", 1}}, "{a:i:1,b:i:2}"},
        {QVariantList{}, "[]"},
        {QVariantMap{}, "{}"},
        {QVariant(), "none"},
        {QVariant(1.5f), "none"},
        {QVariant(QByteArray("x")), "none"},
        {QVariantList{"a", QVariant(), "b"}, "[s:a,none,s:b]"},
        {QVariantList{"loadfile", "x", "replace", -1, QVariantMap{{"lavfi-complex", ""}}},
         "[s:loadfile,s:x,s:replace,i:-1,{lavfi-complex:s:}]"},
    };
    for (const Case& c : cases) {
        node_builder builder(c.value);
        EXPECT_EQ(describe(*builder.node()), c.tree) << c.value.typeName();
    }
}

TEST(MpvNode, FreeingTwiceIsHarmless)
{
    mpv_node node{};
    // A map inside a list, so freeing has to go down through more than one level.
    node_builder::set(&node, QVariantList{"a", QVariantMap{{"k", "v"}}});
    node_builder::free_node(&node);
    // The format is reset by the first call, so the second finds a node that holds nothing.
    EXPECT_EQ(node.format, MPV_FORMAT_NONE);
    node_builder::free_node(&node);
    EXPECT_EQ(node.format, MPV_FORMAT_NONE);
}

TEST(MpvNode, NodeTreesBecomeVariants)
{
    // Trees built by hand, as libmpv would hand them over.
    char s[] = "text";
    // Two keys with equal text in separate arrays: a node map is a plain list and can hold
    // duplicates, which a QVariantMap cannot.
    char k1[] = "id", k2[] = "id", k3[] = "name";
    mpv_node values[3];
    values[0].format = MPV_FORMAT_INT64;
    values[0].u.int64 = 1;
    values[1].format = MPV_FORMAT_INT64;
    values[1].u.int64 = 2;
    values[2].format = MPV_FORMAT_STRING;
    values[2].u.string = s;
    char* keys[3] = {k1, k2, k3};
    mpv_node_list map_list{3, values, keys};
    mpv_node map;
    map.format = MPV_FORMAT_NODE_MAP;
    map.u.list = &map_list;
    const QVariant converted = node_to_variant(&map);
    EXPECT_EQ(converted.metaType().id(), QMetaType::QVariantMap);
    // The later duplicate wins: id is 2, not 1, and the three entries become two.
    EXPECT_EQ(converted.toMap(), (QVariantMap{{"id", qlonglong(2)}, {"name", "text"}}));

    mpv_node nested[2];
    // Copies only the node; both copies point to the same map_list. All of it lives on the stack,
    // so the conversion may read the tree but must not free it.
    nested[0] = map;
    nested[1].format = MPV_FORMAT_FLAG;
    nested[1].u.flag = 1;
    mpv_node_list array_list{2, nested, nullptr};
    mpv_node array;
    array.format = MPV_FORMAT_NODE_ARRAY;
    array.u.list = &array_list;
    const QVariant list = node_to_variant(&array);
    ASSERT_EQ(list.metaType().id(), QMetaType::QVariantList);
    EXPECT_EQ(list.toList().size(), 2);
    EXPECT_EQ(list.toList()[1], QVariant(true));

    mpv_node other{};
    // Formats without a variant counterpart give an invalid QVariant, even with a readable string
    // in the union.
    for (mpv_format format : {MPV_FORMAT_NONE, MPV_FORMAT_OSD_STRING, MPV_FORMAT_BYTE_ARRAY, MPV_FORMAT_NODE}) {
        other.format = format;
        other.u.string = s;
        EXPECT_FALSE(node_to_variant(&other).isValid()) << format;
    }
    other.format = MPV_FORMAT_STRING;
    // A string node with a null pointer gives a variant with a null QString, which is not the same
    // as an invalid variant.
    other.u.string = nullptr;
    EXPECT_EQ(node_to_variant(&other), QVariant(QString()));
    other.format = MPV_FORMAT_DOUBLE;
    // 2.25 is exact in binary, so it can be compared without a tolerance.
    other.u.double_ = 2.25;
    EXPECT_EQ(node_to_variant(&other), QVariant(2.25));
}
