// The counter-trigger lists of the writing-intent classifier: phrases that speak against an intent.
#include "context/WritingIntentTriggers.h"

namespace veln::WritingIntentTriggers {

using namespace Positions;

const List& selfIntroductionNegatives()
{
    // A name given inside a story or a quotation is not the user introducing themselves.
    static const List list = [] {
        List l;
        addRow(l, leading, 2.0, {"chapter "});
        addRow(l, docLeading, 3.0, {"chapter ", "once upon a time"});
        addRow(l, contains, 3.0, {"\"my name is", "\u201Cmy name is", "once upon a time"});
        addRow(l, contains, 2.0, {"'my name is"});
        addRow(l, contains, 1.5, {"he said", "she said", "his name is", "her name is"});
        addRow(l, contains, 1.2, {"they said", "he replied", "she replied", "he whispered", "she muttered", "their name is"});
        addRow(l, contains, 1.0, {"he asked", "she asked"});
        addRow(l, contains, 0.6, {"named "});
        addRow(l, openQuote, 3.0, {""});
        return l;
    }();
    return list;
}

const List& messageReplyNegatives()
{
    static const List list = [] {
        List l;
        addRow(l, leading, 2.0, {"chapter "});
        addRow(l, leading, 1.5, {"def ", "// "});
        addRow(l, leading, 1.0, {"function "});
        return l;
    }();
    return list;
}

const List& creativeFictionNegatives()
{
    static const List list = [] {
        List l;
        addRow(l, leading, 1.5, {"def ", "import ", "// "});
        addRow(l, leading, 1.4, {"dear "});
        addRow(l, leading, 1.0, {"hi "});
        addRow(l, contains, 1.2, {"regards", "- [ ]"});
        return l;
    }();
    return list;
}

const List& referenceWritingNegatives()
{
    static const List list = [] {
        List l;
        addRow(l, leading, 2.0, {"chapter "});
        addRow(l, trailing, 1.2, {"my name is"});
        return l;
    }();
    return list;
}

const List& formFillingNegatives()
{
    // Sentences and questions are prose, not a form's field values.
    static const List list = [] {
        List l;
        addRow(l, contains, 0.6, {". ", "? "});
        return l;
    }();
    return list;
}

const List& searchQueryNegatives()
{
    static const List list = [] {
        List l;
        addRow(l, leading, 1.4, {"dear "});
        addRow(l, leading, 1.0, {"hi "});
        addRow(l, contains, 1.0, {". "});
        return l;
    }();
    return list;
}

const List& noteTakingNegatives()
{
    static const List list = [] {
        List l;
        addRow(l, leading, 1.2, {"dear "});
        addRow(l, contains, 1.4, {", he said", ", she said"});
        return l;
    }();
    return list;
}

const List& technicalWritingNegatives()
{
    static const List list = [] {
        List l;
        addRow(l, leading, 1.4, {"dear "});
        addRow(l, contains, 2.0, {"once upon a time"});
        return l;
    }();
    return list;
}

const List& transactionalNegatives()
{
    static const List list = [] {
        List l;
        addRow(l, leading, 2.0, {"chapter "});
        addRow(l, leading, 1.5, {"def "});
        return l;
    }();
    return list;
}

const List& negatives(WritingIntent intent)
{
    static const List none;
    switch (intent) {
    case WritingIntent::selfIntroduction: return selfIntroductionNegatives();
    case WritingIntent::messageReply: return messageReplyNegatives();
    case WritingIntent::creativeFiction: return creativeFictionNegatives();
    case WritingIntent::referenceWriting: return referenceWritingNegatives();
    case WritingIntent::formFilling: return formFillingNegatives();
    case WritingIntent::searchQuery: return searchQueryNegatives();
    case WritingIntent::noteTaking: return noteTakingNegatives();
    case WritingIntent::technicalWriting: return technicalWritingNegatives();
    case WritingIntent::transactional: return transactionalNegatives();
    case WritingIntent::generalProse: return none;
    }
    return none;
}

} // namespace veln::WritingIntentTriggers
