#include "eval/BacktestCorpus.h"

namespace veln::BacktestCorpus {

std::string_view builtIn()
{
    // Fifteen pieces of one person's writing: follow-ups on the same topics and a recurring
    // sign-off, so phrases repeat the way a real user's do.
    static constexpr std::string_view corpus = R"CORPUS(Hi Maren,
Thanks for sending the draft so quickly. I read it on the train this morning and I think the structure works well. Could you move the pricing section closer to the top? Let me know if you want to go through it together on Thursday.
Best,
Edda

Hi Maren,
Just following up on the draft from Monday. I moved the pricing section to the top and tightened the intro. Let me know if you want to go through it together on Thursday, or if Friday works better for you.
Best,
Edda

Team update: the Loomcast beta is now live for the first forty customers in Varnholt. Sign-ups are ahead of plan and the support queue is quiet. Next week we focus on the export bug and the onboarding emails. Thanks everyone for the hard work.

Tobiah, are you still on for lunch tomorrow? The place near the harbour opens at noon and it gets busy after half past. Let me know if you want to meet there or at the office first.
Best,
Edda

Hi Tobiah,
Quick note before the meeting: the export bug is fixed on staging and I would like to ship it on Wednesday. Could you check the release notes before then? Let me know if anything looks off.
Best,
Edda

Meeting notes, Tuesday: Maren presented the new pricing page. We agreed to keep the free tier, to test two prices for the team plan and to review the numbers in two weeks. Tobiah will update the release notes. Edda will follow up with the design team about the onboarding emails. Ilse asked for a short summary of the beta numbers, which Maren will send on Friday.

Team update: the Loomcast beta is now live for eighty customers in Varnholt and Selby Quay. The export bug is fixed and shipped. Next week we focus on the onboarding emails and the pricing test. Thanks everyone for the hard work.

Hi Ilse,
Thanks for the call yesterday. As promised, here are the notes from the meeting and the draft of the pricing page. Let me know if you have any questions or if you want to go through it together next week.
Best,
Edda

Notice to all staff: the office in Varnholt will be closed on Friday for the move to the new building. Please pack your desk by Thursday evening and label every box with your name and team. The movers arrive at eight. Thanks for your help.

Hi Ilse,
Just following up on the notes from last week. Did you have a chance to look at the pricing page? We would like to launch the team plan at the end of the month, so any feedback before Friday would be great.
Best,
Edda

Maren, the numbers from the pricing test are in. The team plan at the lower price converts almost twice as well, and nobody has asked for a refund yet. Let me know if you want to go through them together on Thursday before we decide.
Best,
Edda

Packing list for Selby Quay: laptop, charger, two shirts, rain jacket, walking shoes, the printed slides, business cards, passport, train tickets, umbrella, the snacks and the gift for Ilse.

Hi Ilse,
Looking forward to seeing you in Selby Quay on Monday. I will bring the printed slides and the numbers from the pricing test. Let me know if you want to meet at the hotel or at your office first.
Best,
Edda

Team update: the Loomcast beta is now live for all customers in Varnholt and Selby Quay. The team plan launches at the end of the month at the lower price. Next week we focus on the launch emails and the support pages. Thanks everyone for the hard work.

Hi Maren,
Thanks again for all your work on the pricing page. The launch went well and the first reviews are kind. Let me know if you want to celebrate together on Thursday.
Best,
Edda)CORPUS";
    return corpus;
}

} // namespace veln::BacktestCorpus
