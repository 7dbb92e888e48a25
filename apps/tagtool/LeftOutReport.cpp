/*
 * Renders a LoadReport's entries as the "left out" answer, either as aligned text lines or as a
 * JSON array member. Both methods walk report.Entries() in order and read each entry's reason (id,
 * kind, text), its count and its examples. Neither keeps state, so they can be called in any order
 * on the same report.
 */
#include "LeftOutReport.h"

#include "JsonWriter.h"
#include "LoadReport.h"
#include "Utf8Text.h"

#include <ostream>
#include <string>

void LeftOutReport::WriteText(const LoadReport& report, std::ostream& out) {
    if (report.Empty()) {
        out << "nothing left out\n";
        return;
    }
    // Fourteen spaces line each reason up under the total, since "left out" (8 characters) plus 6
    // spaces is 14.
    const std::string indent(14, ' ');
    out << "left out" << std::string(6, ' ') << report.Total() << '\n';
    for (const LoadReport::Entry& e : report.Entries()) {
        out << indent << LoadReport::CountText(e.count, e.reason->kind) << ", " << e.reason->id
            << ": " << e.reason->text;
        // The text form shows only the first example; the JSON form lists every example.
        if (!e.examples.empty())
            out << " First: " << Utf8Text::OneLine(LoadReport::ExampleText(e.examples[0]).c_str());
        out << '\n';
    }
}

void LeftOutReport::WriteJson(const LoadReport& report, JsonWriter& json) {
    // The key is written here, so the caller must already have an object open. An empty report
    // still yields "leftOut": [], unlike the text form.
    json.Key("leftOut").BeginArray();
    for (const LoadReport::Entry& e : report.Entries()) {
        json.BeginObject();
        json.Key("reason").String(e.reason->id);
        json.Key("kind").String(LoadReport::KindName(e.reason->kind));
        json.Key("count").Number(static_cast<long long>(e.count));
        json.Key("text").String(e.reason->text);
        json.Key("examples").BeginArray();
        for (const LoadReport::Example& x : e.examples) {
            json.BeginObject();
            json.Key("name").String(x.name);
            // A line or column of 0 or below is written as null rather than as a number.
            if (x.line > 0)
                json.Key("line").Number(static_cast<long long>(x.line));
            else
                json.Key("line").Null();
            if (x.column > 0)
                json.Key("column").Number(static_cast<long long>(x.column));
            else
                json.Key("column").Null();
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
}
