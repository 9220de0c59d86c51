/*
 * Imitates several AI providers' HTTP answers for tests, built on LoopbackHttpServer with answer
 * as its handler. Tests fill a queue of canned responses and set the answer text and model ids;
 * all three are shared with answer and guarded by one mutex. answer consumes the oldest queued
 * response first, whatever the request. With the queue empty it picks a dialect from the request's
 * method and path and wraps the current text in that dialect's JSON shape. Unknown paths get a
 * 404.
 */
#include "FakeProviderServer.h"

namespace nuvel::test
{
namespace
{
    // Properties are set in the order given; the returned var holds the new DynamicObject, so
    // nothing else has to delete it.
    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        auto* o = new juce::DynamicObject();

        for (const auto& [name, value] : members)
            o->setProperty (name, value);

        return juce::var (o);
    }

    juce::var array (std::initializer_list<juce::var> elements)
    {
        juce::Array<juce::var> a;

        for (const auto& e : elements)
            a.add (e);

        return a;
    }

    juce::String json (const juce::var& v)
    {
        // The true flag writes the JSON on one line.
        return juce::JSON::toString (v, true);
    }
} // namespace

//==============================================================================
FakeProviderServer::FakeProviderServer()
{
    // The lambda captures this, so the handler must not outlive this object; every request the
    // server accepts is answered through answer.
    server.setHandler ([this] (const Request& request) { return answer (request); });
}

void FakeProviderServer::setAnswerText (const juce::String& text)
{
    const std::lock_guard<std::mutex> g (lock);
    answerText = text;
}

void FakeProviderServer::setModels (const juce::StringArray& ids)
{
    const std::lock_guard<std::mutex> g (lock);
    models = ids;
}

void FakeProviderServer::enqueue (Response response)
{
    const std::lock_guard<std::mutex> g (lock);
    // Queued responses are used oldest first, one per request.
    script.push_back (std::move (response));
}

void FakeProviderServer::enqueueJson (int status, const juce::String& body)
{
    // Response::json takes the body first and the status second, the reverse of this method's
    // order.
    enqueue (Response::json (body, status));
}

//==============================================================================
juce::String FakeProviderServer::responsesAnswer (const juce::String& text)
{
    // The text sits in the second output item, after a reasoning item whose summary is empty, so a
    // reader must look past non-message items to find it.
    return json (object ({ { "object", "response" },
                           { "status", "completed" },
                           { "output", array ({ object ({ { "type", "reasoning" }, { "summary", array ({}) } }),
                                                object ({ { "type", "message" },
                                                          { "role", "assistant" },
                                                          { "content", array ({ object ({ { "type", "output_text" }, { "text", text } }) }) } }) }) } }));
}

juce::String FakeProviderServer::messagesAnswer (const juce::String& text)
{
    // A thinking block comes before the text block, so the text is the second content entry.
    return json (object ({ { "type", "message" },
                           { "role", "assistant" },
                           { "content", array ({ object ({ { "type", "thinking" }, { "thinking", "..." } }),
                                                 object ({ { "type", "text" }, { "text", text } }) }) },
                           { "stop_reason", "end_turn" } }));
}

juce::String FakeProviderServer::chatAnswer (const juce::String& text)
{
    // One choice at index 0, with the text as the message content and finish_reason "stop".
    return json (object ({ { "object", "chat.completion" },
                           { "choices", array ({ object ({ { "index", 0 },
                                                           { "message", object ({ { "role", "assistant" }, { "content", text } }) },
                                                           { "finish_reason", "stop" } }) }) } }));
}

juce::String FakeProviderServer::geminiAnswer (const juce::String& text)
{
    // The text is at candidates[0].content.parts[0].text, with finishReason "STOP".
    return json (object ({ { "candidates", array ({ object ({ { "content", object ({ { "role", "model" }, { "parts", array ({ object ({ { "text", text } }) }) } }) },
                                                              { "finishReason", "STOP" } }) }) } }));
}

juce::String FakeProviderServer::errorBody (const juce::String& message)
{
    // The message sits under error.message, with type "invalid_request_error".
    return json (object ({ { "error", object ({ { "message", message }, { "type", "invalid_request_error" } }) } }));
}

juce::String FakeProviderServer::dialectOf (const Request& request)
{
    // The query is cut off first: "/v1/models/m:generateContent?key=k" becomes
    // "/v1/models/m:generateContent", which ends in ":generateContent".
    const auto path = request.target.upToFirstOccurrenceOf ("?", false, false);

    // Any GET is a model list, whatever its path, and is checked before the suffixes.
    if (request.method == "GET")
        return "models";

    if (path.endsWith (":generateContent"))
        return "gemini";

    if (path.endsWith ("/chat/completions"))
        return "chat";

    if (path.endsWith ("/messages"))
        return "messages";

    if (path.endsWith ("/responses"))
        return "responses";

    // An empty dialect leads answer to its 404 case.
    return {};
}

FakeProviderServer::Response FakeProviderServer::answer (const Request& request)
{
    juce::String text;
    juce::StringArray ids;

    {
        // Only the queue and the copies of the text and ids are taken under the lock; the JSON is
        // built after it is released.
        const std::lock_guard<std::mutex> g (lock);

        if (! script.empty())
        {
            // A queued response wins over the dialect answer, even for a GET or an unknown path.
            auto scripted = script.front();
            script.pop_front();
            return scripted;
        }

        text = answerText;
        ids = models;
    }

    const auto dialect = dialectOf (request);

    if (dialect == "responses")
        return Response::json (responsesAnswer (text));

    if (dialect == "messages")
        return Response::json (messagesAnswer (text));

    if (dialect == "chat")
        return Response::json (chatAnswer (text));

    if (dialect == "gemini")
        return Response::json (geminiAnswer (text));

    if (dialect == "models")
    {
        juce::Array<juce::var> list;
        // A "?key=" in the target chooses the Gemini list shape: ids {"model-a"} give
        // {"models":[{"name":"models/model-a"}]}, otherwise
        // {"object":"list","data":[{"id":"model-a","object":"model"}]}.
        const auto gemini = request.target.contains ("?key=");

        for (const auto& id : ids)
            list.add (gemini ? object ({ { "name", "models/" + id } }) : object ({ { "id", id }, { "object", "model" } }));

        return Response::json (json (gemini ? object ({ { "models", list } }) : object ({ { "object", "list" }, { "data", list } })));
    }

    // Reached only when dialectOf returns empty; the full target, query included, goes into the
    // error message.
    return Response::json (errorBody ("Unknown request URL: " + request.target), 404);
}

} // namespace nuvel::test
