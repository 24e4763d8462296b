// The positive trigger lists of the writing-intent classifier.
#include "context/WritingIntentTriggers.h"

namespace veln::WritingIntentTriggers {

using namespace Positions;

void addRow(List& list, IntentTrigger::Position position, double weight, std::initializer_list<const char*> needles)
{
    for (const char* needle : needles)
        list.push_back(IntentTrigger{needle, position, weight});
}

const List& selfIntroduction()
{
    static const List list = [] {
        List l;
        addRow(l, trailing, 2.0, {"my name is", "my name's"});
        addRow(l, trailing, 1.8, {"i work at", "i work as", "i founded"});
        addRow(l, trailing, 1.7, {"i'm based in", "my background is", "my role is"});
        addRow(l, trailing, 1.6, {"you can call me", "i go by"});
        addRow(l, trailing, 1.4, {"i'm a ", "i'm an ", "call me "});
        addRow(l, trailing, 1.2, {"i'm the ", "regards,"});
        addRow(l, trailing, 1.0, {"i'm ", "i am ", "i run", "i build", "i lead", "best,", "yours,"});
        addRow(l, trailing, 0.9, {"i work", "cheers,", "many thanks,", "warmly,"});
        // "thanks," with a line break can never end the current line; it is kept as listed.
        addRow(l, trailing, 0.8, {"this is ", "i make", "i live in", "thanks,\n", "talk soon,"});
        addRow(l, contains, 2.0, {"let me introduce myself"});
        addRow(l, contains, 1.6, {"a bit about me", "a little about myself", "allow me to introduce"});
        addRow(l, contains, 1.4, {"kind regards", "best regards", "warm regards", "yours sincerely", "yours faithfully"});
        addRow(l, contains, 1.2, {"about me", "sincerely"});
        addRow(l, contains, 1.0, {"all the best"});
        addRow(l, contains, 0.8, {"i'm reaching out"});
        return l;
    }();
    return list;
}

const List& messageReply()
{
    static const List list = [] {
        List l;
        addRow(l, leading, 1.4, {"dear ", "re: "});
        addRow(l, leading, 1.2, {"hi ", "hey ", "hello ", "hi all", "hey team"});
        addRow(l, leading, 0.8, {"morning "});
        addRow(l, contains, 1.8, {"thanks for getting back"});
        addRow(l, contains, 1.6, {"just following up", "in response to", "in reply to", "further to your",
                                  "to answer your question", "sorry for the late reply"});
        addRow(l, contains, 1.4, {"thanks for your ", "following up on", "circling back", "got your message",
                                  "apologies for the delay"});
        addRow(l, contains, 1.2, {"thanks for ", "thank you for ", "thanks for the ", "as per your", "saw your message",
                                  "hope this finds you", "good to hear from you"});
        addRow(l, contains, 1.0, {"as discussed", "appreciate you", "looking forward to hearing", "hope you're well"});
        addRow(l, contains, 0.8, {"happy to help"});
        addRow(l, contains, 0.6, {"let me know if"});
        return l;
    }();
    return list;
}

const List& creativeFiction()
{
    static const List list = [] {
        List l;
        addRow(l, leading, 1.2, {"\"", "\u201C"});
        addRow(l, leading, 1.0, {"it was a "});
        addRow(l, leading, 0.8, {"the morning "});
        addRow(l, docLeading, 3.0, {"once upon a time"});
        addRow(l, docLeading, 2.4, {"chapter "});
        addRow(l, docLeading, 2.0, {"prologue", "epilogue"});
        addRow(l, trailing, 1.0, {"the end."});
        addRow(l, contains, 2.0, {", he said", ", she said"});
        addRow(l, contains, 1.8, {"a man named", "a woman named"});
        addRow(l, contains, 1.6, {"he said", "she said", "in a land"});
        addRow(l, contains, 1.4, {"he whispered", "she murmured", "he muttered", "she shouted"});
        addRow(l, contains, 1.2, {"they said", "he asked", "she asked", "he replied", "she replied"});
        addRow(l, contains, 1.0, {"long ago", "his heart ", "her heart "});
        addRow(l, contains, 0.8, {"the sun ", "years ago", "far away", "his eyes ", "her eyes "});
        addRow(l, contains, 0.6, {"the rain ", "a young "});
        addRow(l, contains, 0.5, {"the old "});
        addRow(l, openQuote, 2.6, {""});
        return l;
    }();
    return list;
}

const List& referenceWriting()
{
    static const List list = [] {
        List l;
        addRow(l, trailing, 1.8, {"treat myself to the"});
        addRow(l, trailing, 1.2, {"the price is"});
        addRow(l, trailing, 1.0, {"it costs"});
        addRow(l, contains, 1.6, {"according to", "the page says", "treat myself to"});
        addRow(l, contains, 1.4, {"looking at this", "this listing", "this product", "i'm looking at",
                                  "i'm thinking of buying", "the review says", "the document states"});
        addRow(l, contains, 1.2, {"as shown", "this article", "the one i saw", "from the website", "on the screen"});
        addRow(l, contains, 1.0, {"as you can see", "it says", "based on the", "to summarise", "to summarize"});
        addRow(l, contains, 0.8, {"in summary"});
        return l;
    }();
    return list;
}

const List& formFilling()
{
    static const List list = [] {
        List l;
        addRow(l, trailing, 1.6, {"full name:", "first name:", "last name:", "date of birth:"});
        addRow(l, trailing, 1.4, {"name:", "email:", "address:", "company:", "postcode:", "zip:", "occupation:"});
        addRow(l, trailing, 1.2, {"phone:", "subject:", "city:", "country:", "website:", "username:"});
        addRow(l, trailing, 1.0, {"title:", "to:", "bio:"});
        return l;
    }();
    return list;
}

const List& searchQuery()
{
    static const List list = [] {
        List l;
        addRow(l, leading, 1.6, {"how to ", "how do i "});
        addRow(l, leading, 1.2, {"what is ", "why does ", "where can i ", "meaning of ", "define "});
        addRow(l, leading, 1.0, {"what's the ", "cheapest "});
        addRow(l, leading, 0.8, {"best ", "error ", "fix "});
        addRow(l, trailing, 1.4, {"near me"});
        addRow(l, trailing, 1.0, {"tutorial"});
        addRow(l, trailing, 0.8, {"reviews"});
        addRow(l, contains, 2.0, {"site:", "filetype:"});
        addRow(l, contains, 0.8, {" vs "});
        return l;
    }();
    return list;
}

const List& noteTaking()
{
    static const List list = [] {
        List l;
        addRow(l, leading, 1.8, {"- [ ]", "- [x]"});
        addRow(l, leading, 1.6, {"todo:"});
        addRow(l, leading, 1.4, {"\u2022 ", "notes:", "to do:"});
        addRow(l, leading, 1.2, {"- ", "* ", "agenda", "## ", "reminder:"});
        addRow(l, leading, 1.0, {"todo ", "# ", "1. "});
        addRow(l, leading, 0.8, {"2. "});
        addRow(l, contains, 1.4, {"action items", "meeting notes", "shopping list", "packing list"});
        return l;
    }();
    return list;
}

const List& technicalWriting()
{
    static const List list = [] {
        List l;
        addRow(l, leading, 1.6, {"// ", "/* ", "def ", "import "});
        addRow(l, leading, 1.4, {"class ", "function ", "func ", "commit:", "sudo "});
        addRow(l, leading, 1.2, {"const ", "refactor:", "npm ", "git "});
        addRow(l, leading, 1.0, {"return ", "fix:", "feat:"});
        addRow(l, leading, 0.8, {"let ", "var "});
        addRow(l, leading, 0.6, {"# ", "from "});
        addRow(l, contains, 1.6, {"@param", "@return"});
        addRow(l, contains, 1.4, {"```"});
        addRow(l, contains, 1.2, {"if (", "for (", "fixme"});
        addRow(l, contains, 0.8, {"todo:"});
        return l;
    }();
    return list;
}

const List& transactional()
{
    static const List list = [] {
        List l;
        addRow(l, leading, 1.0, {"book a"});
        addRow(l, trailing, 1.4, {"i'll take the", "i'll have the", "we're flying to", "i'm flying to"});
        addRow(l, trailing, 1.2, {"flying to", "travelling to", "traveling to"});
        addRow(l, trailing, 1.0, {"heading to"});
        addRow(l, contains, 1.8, {"i'd like to order", "i would like to order", "i'd like to book", "i would like to book"});
        addRow(l, contains, 1.6, {"i'd like to reserve", "add to basket", "add to cart", "place an order",
                                  "reservation for", "i want to buy"});
        addRow(l, contains, 1.4, {"can i book", "table for", "rsvp"});
        addRow(l, contains, 1.2, {"please add to", "delivery to", "ship to", "i'd like to confirm", "can we schedule",
                                  "order number", "going to buy", "going to treat myself", "our trip to"});
        addRow(l, contains, 1.0, {"checkout", "count me in"});
        addRow(l, contains, 0.8, {"i can make it"});
        return l;
    }();
    return list;
}

const List& positives(WritingIntent intent)
{
    static const List none;
    switch (intent) {
    case WritingIntent::selfIntroduction: return selfIntroduction();
    case WritingIntent::messageReply: return messageReply();
    case WritingIntent::creativeFiction: return creativeFiction();
    case WritingIntent::referenceWriting: return referenceWriting();
    case WritingIntent::formFilling: return formFilling();
    case WritingIntent::searchQuery: return searchQuery();
    case WritingIntent::noteTaking: return noteTaking();
    case WritingIntent::technicalWriting: return technicalWriting();
    case WritingIntent::transactional: return transactional();
    case WritingIntent::generalProse: return none;
    }
    return none;
}

} // namespace veln::WritingIntentTriggers
