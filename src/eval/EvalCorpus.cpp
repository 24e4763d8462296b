#include "eval/EvalCorpus.h"

#include "base/Json.h"

#include <nlohmann/json.hpp>

namespace veln::EvalCorpus {

namespace {

EvalCase plain(const char* category, const char* prefix)
{
    return EvalCase{category, prefix, "", ""};
}

EvalCase withContext(const char* category, const char* prefix, const char* context)
{
    return EvalCase{category, prefix, context, ""};
}

EvalCase byDesigner(const char* category, const char* prefix)
{
    return EvalCase{category, prefix, "", std::string(kDesignerProfile)};
}

EvalCase byManager(const char* category, const char* prefix)
{
    return EvalCase{category, prefix, "", std::string(kManagerProfile)};
}

std::vector<EvalCase> makeBuiltInCases()
{
    return {
        // E-mail openings, follow-ups, answers, scheduling, status, apologies, introductions, closings.
        plain("email-open", "Hi Priya, I hope you had a good weekend. I wanted to "),
        plain("email-open", "Dear Mr Okafor, thank you for "),
        plain("email-open", "Hi team, a quick note to let you know that "),
        plain("email-open", "Hello Marta, I'm reaching out because "),
        plain("email-open", "Hi all, I wanted to share "),
        plain("email-open", "Good morning Tom, I hope this finds you well. "),
        plain("email-open", "Hi Jonas, thanks for your note. I'd like to "),
        plain("email-followup", "Just following up on my previous email about "),
        plain("email-followup", "Circling back on the proposal I sent last week, "),
        plain("email-followup", "I wanted to check whether you had a chance to "),
        plain("email-followup", "Following up on our call yesterday, "),
        plain("email-followup", "Gentle reminder that the deadline for "),
        plain("email-followup", "Any update on the contract? We need it "),
        plain("email-reply", "Thanks for getting back to me so quickly. "),
        plain("email-reply", "That works for me. I can "),
        plain("email-reply", "Good question. The short answer is "),
        plain("email-reply", "Thanks for flagging this. I've "),
        plain("email-reply", "Happy to help with that. Could you "),
        plain("email-reply", "Apologies for the slow reply, I was "),
        plain("email-schedule", "Would you be free for a quick call on "),
        plain("email-schedule", "Could we move our meeting to "),
        plain("email-schedule", "I'm available any time after 2pm on "),
        plain("email-schedule", "Let's find a slot next week to "),
        plain("email-schedule", "Does Thursday at 10am work for "),
        plain("email-schedule", "I've sent a calendar invite for "),
        plain("email-status", "Quick update: the migration is "),
        plain("email-status", "As of this morning, the new dashboard is "),
        plain("email-status", "We're on track to ship the release "),
        plain("email-status", "The vendor has confirmed that the delivery "),
        plain("email-status", "Status for this week: design is done and "),
        plain("email-apology", "I'm so sorry for missing our meeting "),
        plain("email-apology", "Apologies for the confusion in my last email, "),
        plain("email-apology", "Sorry for the delay in getting this to you. "),
        plain("email-intro", "I'd like to introduce you to my colleague "),
        plain("email-intro", "Looping in Daniel, who leads our data team and "),
        plain("email-intro", "Sana, meet Ravi. Ravi is the person I mentioned "),
        plain("email-signoff", "Let me know if you have any "),
        plain("email-signoff", "Looking forward to hearing "),
        plain("email-signoff", "Thanks again, and have a "),
        plain("email-signoff", "Please don't hesitate to "),

        // Chat.
        plain("chat-dm", "hey, quick one \xE2\x80\x94 do you know if "),
        plain("chat-dm", "are you around for a quick chat "),
        plain("chat-dm", "omg did you see the email from "),
        plain("chat-dm", "can you send me the link to "),
        plain("chat-dm", "no worries at all, I'll "),
        plain("chat-dm", "haha yes that's exactly what I "),
        plain("chat-dm", "just landed, will call you when "),
        plain("chat-dm", "lol I completely forgot about "),
        plain("chat-question", "does anyone know how to "),
        plain("chat-question", "what time is the standup "),
        plain("chat-question", "quick question about the budget: do we "),
        plain("chat-nudge", "hey, just bumping this in case "),
        plain("chat-nudge", "any chance you could take a look at "),
        plain("chat-standup", "yesterday I wrapped up the auth flow, today I'm "),
        plain("chat-standup", "today: finishing the onboarding copy, then "),
        plain("chat-standup", "blocked on the API keys, waiting for "),
        plain("chat-standup", "done: fixed the flaky test. next: "),

        // Personal text messages.
        plain("text-plans", "are we still on for dinner "),
        plain("text-plans", "what do you fancy doing this "),
        plain("text-plans", "shall we meet at the station at "),
        plain("text-plans", "I'm free on Saturday if you want to "),
        plain("text-reply", "haha no way, that's "),
        plain("text-reply", "aw thank you, that's so "),
        plain("text-reply", "yes please! I'd love to "),
        plain("text-reply", "omg same, I was just about to "),
        plain("text-logistics", "can you pick up some milk on your way "),
        plain("text-logistics", "running 10 mins late, the train is "),
        plain("text-logistics", "I left the spare keys under the "),
        plain("text-family", "Mum, can you remind me what time "),
        plain("text-family", "Happy birthday Grandad! Hope you "),
        plain("text-family", "the kids are asleep, finally. Shall we "),
        plain("text-family", "Dad, did you manage to fix the "),

        // Shopping; the product cases carry the listing.
        plain("shop-plain", "I need new running shoes, something "),
        plain("shop-plain", "I'm thinking of getting a new laptop for "),
        plain("shop-plain", "Does anyone recommend a good "),
        plain("shop-plain", "I ordered the wrong size, so I need to "),
        plain("shop-review", "Really happy with this purchase, the "),
        plain("shop-review", "Two stars. The product arrived "),
        withContext("shop-product", "I've been looking at the ",
                    "Aurel Pro 14 laptop \xE2\x80\x94 14-inch OLED display, 16GB RAM, 1TB SSD, 18-hour battery, 1.3kg "
                    "aluminium body. Price: \xC2\xA3" "1,249."),
        withContext("shop-product", "Thinking of buying these headphones because ",
                    "Solace NC700 wireless headphones \xE2\x80\x94 adaptive noise cancelling, 30-hour battery, multipoint "
                    "Bluetooth, fast charge. Now \xC2\xA3" "219, was \xC2\xA3" "279."),
        withContext("shop-product", "Is it worth getting the ",
                    "Brevio Duo coffee machine \xE2\x80\x94 15-bar pump, built-in grinder, milk frother, 1.8L tank, "
                    "bean-to-cup in 60 seconds. Price: \xC2\xA3" "399.99."),
        withContext("shop-product", "My old vacuum died, so I'm getting the ",
                    "Tornel V9 cordless vacuum \xE2\x80\x94 60-minute runtime, HEPA filter, 0.8L bin, converts to "
                    "handheld, weighs 2.6kg. Sale price \xC2\xA3" "329."),
        withContext("shop-product", "For the spare room I picked the ",
                    "Halvard ergonomic office chair \xE2\x80\x94 adjustable lumbar support, 4D armrests, breathable mesh "
                    "back, 5-year warranty. \xC2\xA3" "289 with free delivery."),
        withContext("shop-product", "Before I order it, does the ",
                    "Pitch & Pine 4-person tent \xE2\x80\x94 3000mm waterproof, two porches, pitches in 10 minutes, "
                    "weighs 7.2kg. \xC2\xA3" "175."),

        // Topics; news and documentation carry what was read.
        plain("topic-plain", "Honestly, I think remote work has "),
        plain("topic-plain", "The thing most people get wrong about "),
        plain("topic-plain", "My take on the new office policy is "),
        withContext("news-article", "Did you see that the council ",
                    "Headline: City council approves \xC2\xA3" "40M plan to pedestrianise the high street by 2027, with "
                    "new cycle lanes and more trees."),
        withContext("news-article", "Interesting read. The part about ",
                    "Report: UK households cut energy use by 12% last winter as prices stayed high; smart meter data "
                    "shows evening peaks fell."),
        withContext("news-article", "So according to this article, ",
                    "Tech news: Northwind Labs lays off 8% of staff after a slower quarter, citing weaker ad revenue "
                    "and a pivot to enterprise AI."),
        withContext("topic-website", "scrolling the docs and it says ",
                    "Docs: the API rate limit is 100 requests per minute per key. Exceeding it returns HTTP 429 with a "
                    "Retry-After header."),

        // Sentences that should draw on their context.
        withContext("context-report", "Following the Q3 numbers, ",
                    "Q3 revenue up 18% YoY to \xC2\xA3" "4.2M. Churn dropped to 2.1%. New enterprise logos: 7. CAC "
                    "payback now 11 months, down from 14."),
        withContext("context-report", "The headline from this month's dashboard is ",
                    "Monthly active users: 48,200 (+9% MoM). Trial-to-paid conversion 6.4%. Support tickets down 22%. "
                    "NPS rose from 41 to 47."),
        withContext("context-report", "In summary, the campaign ",
                    "Spring campaign results: 1.2M impressions, 3.8% click-through rate, 940 sign-ups, cost per "
                    "acquisition \xC2\xA3" "14, below the \xC2\xA3" "20 target."),
        withContext("context-meeting", "As agreed in today's meeting, ",
                    "Meeting notes: launch moved to 14 May. Priya owns the pricing page, Tom the email sequence. "
                    "Budget capped at \xC2\xA3" "25k. Next sync Friday."),
        withContext("context-meeting", "To recap the call with the client, ",
                    "Client call: they want the mobile app first, web second. Key concern is data migration. Sign-off "
                    "needed by 30 June from their CFO."),
        withContext("context-listing", "Thinking of booking the cottage because ",
                    "Holiday let: 2-bedroom stone cottage in the Yorkshire Dales, sleeps 4, wood burner, dog friendly, "
                    "hot tub. \xC2\xA3" "145 a night, minimum 3 nights."),
        withContext("context-listing", "Just viewed a flat and ",
                    "To rent: 1-bed flat in Hackney, fifth floor with balcony, 8 min walk to the Overground, bills not "
                    "included. \xC2\xA3" "1,850 pcm, available now."),

        // Short replies.
        plain("reply-agree", "Yes, I completely agree, and I think "),
        plain("reply-disagree", "I see your point, but I'm not sure "),
        plain("reply-question", "To answer your question, the reason is "),
        plain("reply-offer", "If it helps, I'm happy to "),
        plain("reply-thanks", "Thank you so much for all your "),

        // Lists whose next item is wanted.
        plain("list-shopping", "Shopping list: eggs, milk, bread, "),
        plain("list-todo", "To do today, then:\n- book dentist\n- "),
        plain("list-agenda", "Agenda: 1. intro, 2. roadmap review, 3. "),
        plain("list-packing", "Packing list: passport, charger, sun cream, "),
        plain("list-groceries", "Groceries: tomatoes, pasta, parmesan, basil, "),
        plain("list-features", "Key features: offline mode, dark theme, "),

        // Code comments, commit messages, pull requests, docs, a build error.
        plain("tech-comment", "// TODO: handle the case where the user "),
        plain("tech-comment", "// Retry with exponential backoff because "),
        plain("tech-comment", "# Normalise the input before we "),
        plain("tech-commit", "fix: prevent crash when "),
        plain("tech-commit", "feat: add support for "),
        plain("tech-commit", "refactor: move the parsing logic into "),
        plain("tech-pr", "This PR adds a new endpoint that "),
        plain("tech-pr", "Summary: this pull request updates the "),
        plain("tech-docs", "To get started, first install the "),
        plain("tech-error", "The build fails with a linker error because "),

        // Work documents.
        plain("work-brief", "The goal of this campaign is to "),
        plain("work-proposal", "We propose a three-month pilot to "),
        plain("work-feedback", "Overall the deck is strong, but slide 4 "),
        plain("work-1on1", "Topics for our 1:1 this week: "),
        plain("work-okr", "KR2: increase weekly active teams from 120 to "),
        plain("work-retro", "What went well this sprint: "),
        plain("work-retro", "Next sprint we should stop "),

        // A finished sentence: the continuation starts a new one.
        plain("clause-boundary", "Thanks again for all your help. "),
        plain("clause-boundary", "The meeting went really well. "),
        plain("clause-boundary", "I've attached the final version. "),
        plain("clause-boundary", "We hit our target for the quarter. "),
        plain("clause-boundary", "Let me know what you think. "),

        // Written by one of the two profiled users.
        byDesigner("profile-email", "Hi Chloe, thanks for sharing the new mockups. "),
        byManager("profile-email", "Hi Sam, following our chat about the roadmap, "),
        byDesigner("profile-chat", "hey, had a look at the onboarding flow and "),
        byManager("profile-reply", "Good catch on that edge case, let's "),
        byDesigner("profile-status", "Status update on the redesign: "),
        byManager("profile-text", "Running a bit behind today, "),
        byDesigner("profile-signoff", "Thanks for the quick turnaround on this, "),
        byManager("profile-intro", "Hi both, let me introduce you so you can "),

        // One more case each for twelve categories.
        plain("email-open", "Hi Leila, I hope you're well. I'm writing to "),
        plain("email-reply", "Thanks for the detailed notes, I'll "),
        plain("chat-dm", "sounds good, see you at "),
        plain("text-plans", "let's book the cinema for "),
        plain("shop-plain", "The sofa we ordered still hasn't "),
        plain("topic-plain", "I've been reading a lot about "),
        plain("reply-agree", "Totally agree with you on this, let's "),
        plain("list-todo", "Things to sort before the move: boxes, van, "),
        plain("tech-pr", "Reviewers: please focus on the changes to "),
        plain("work-feedback", "My main feedback on the draft is that "),
        withContext("context-report", "Looking at the latest figures, ",
                    "Warehouse report: order volume up 31% week on week, average dispatch time 1.4 days, returns "
                    "steady at 3.2%, two pickers short."),
        withContext("context-meeting", "Action items from the retro: ",
                    "Retro notes: deploys too slow (45 min), flaky end-to-end tests, unclear on-call rota. Agreed to "
                    "trial feature flags next sprint."),
    };
}

} // namespace

const std::vector<EvalCase>& cases()
{
    static const std::vector<EvalCase> list = makeBuiltInCases();
    return list;
}

std::optional<std::vector<EvalCase>> parseExternal(std::string_view bytes)
{
    // A case file may come from anywhere: the checked reader refuses nesting that would recurse deep.
    const auto parsed = Json::parse(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const nlohmann::json& root = *parsed;
    const auto list = root.find("cases");
    if (list == root.end() || !list->is_array())
        return std::nullopt;
    // One element that is not an object makes the whole list unusable.
    for (const auto& element : *list) {
        if (!element.is_object())
            return std::nullopt;
    }
    std::vector<EvalCase> cases;
    for (const auto& element : *list) {
        const auto prefix = element.find("prefix");
        if (prefix == element.end() || !prefix->is_string() || prefix->get_ref<const std::string&>().empty())
            continue;
        EvalCase c;
        c.prefix = prefix->get<std::string>();
        const auto category = element.find("category");
        c.category = category != element.end() && category->is_string() ? category->get<std::string>() : "external";
        const auto context = element.find("context");
        c.context = context != element.end() && context->is_string() ? context->get<std::string>() : "";
        cases.push_back(std::move(c));
    }
    if (cases.empty())
        return std::nullopt;
    return cases;
}

} // namespace veln::EvalCorpus
