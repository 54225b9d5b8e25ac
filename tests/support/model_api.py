'''A model API on the loopback for a coding agent under test, answering Responses requests as a
server-sent event stream the way the real service does, from a small script:

  python3 model_api.py <port file>

listens on 127.0.0.1 at a port of the system's choice and writes that port to <port file> once it
accepts connections. A request whose latest prompt reads "run: <command>" is answered with a call of
the agent's command tool for <command>; while the command runs the answer to what it printed is a call
that waits on it again, so the turn stays under way as long as the command does; once it has ended,
and to any other prompt, the answer is a short reply. Every answer reports the same token usage:
1,200 tokens in (200 of them cached) and 34 out. Any other request is answered 404.
'''

import http.server
import json
import os
import re
import socketserver
import sys

USAGE = {'input_tokens': 1200, 'input_tokens_details': {'cached_tokens': 200},
         'output_tokens': 34, 'output_tokens_details': {'reasoning_tokens': 0}, 'total_tokens': 1234}
# How long the agent waits on a command before it hands back what it printed: at once the first time,
# so the turn's first usage is on record, then as long as it allows.
FIRST_WAIT_MS, WAIT_MS = 250, 30000


def text_of(item):
    content = item.get('content')
    if isinstance(content, str):
        return content
    if isinstance(content, list):
        return ''.join(part.get('text', '') for part in content if isinstance(part, dict))
    return ''


def answer(request):
    '''The items of the reply to one request, by the turn's latest prompt and what has followed it.'''
    items = [i for i in request.get('input', []) if isinstance(i, dict)]
    prompts = [n for n, i in enumerate(items) if i.get('type', 'message') == 'message' and i.get('role') == 'user'
               and text_of(i).strip().startswith('run: ')]
    latest_user = max((n for n, i in enumerate(items) if i.get('role') == 'user'), default=-1)
    if prompts and prompts[-1] == latest_user:
        command = text_of(items[latest_user]).strip()[len('run: '):]
        outputs = [i for i in items[latest_user:] if i.get('type') == 'function_call_output']
        if not outputs:
            return [{'type': 'function_call', 'name': 'exec_command', 'call_id': 'call-run',
                     'arguments': json.dumps({'cmd': command, 'yield_time_ms': FIRST_WAIT_MS})}]
        running = re.search(r'session ID (\d+)', json.dumps(outputs[-1].get('output', '')))
        if running:
            return [{'type': 'function_call', 'name': 'write_stdin', 'call_id': 'call-wait-%d' % len(outputs),
                     'arguments': json.dumps({'session_id': int(running.group(1)), 'chars': '',
                                              'yield_time_ms': WAIT_MS})}]
    return [{'type': 'message', 'role': 'assistant', 'content': [{'type': 'output_text', 'text': 'Done.'}]}]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    answered = 0

    def log_message(self, *args):
        pass

    def refuse(self):
        self.send_response(404)
        self.send_header('Content-Length', '0')
        self.end_headers()

    def do_GET(self):
        self.refuse()

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length') or 0))
        if not self.path.endswith('/responses'):
            return self.refuse()
        try:
            request = json.loads(body)
        except ValueError:
            return self.refuse()
        Handler.answered += 1
        rid = 'resp-%d' % Handler.answered
        events = [('response.created', {'response': {'id': rid}})]
        for n, item in enumerate(answer(request)):
            item.setdefault('id', '%s-%d' % (rid, n))
            events.append(('response.output_item.done', {'item': item}))
        events.append(('response.completed', {'response': {'id': rid, 'usage': USAGE}}))
        stream = ''.join('event: %s\ndata: %s\n\n' % (kind, json.dumps(dict(data, type=kind)))
                         for kind, data in events).encode()
        self.send_response(200)
        self.send_header('Content-Type', 'text/event-stream')
        self.send_header('Content-Length', str(len(stream)))
        self.end_headers()
        self.wfile.write(stream)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(('127.0.0.1', 0), Handler)
    with open(sys.argv[1] + '.part', 'w') as f:
        f.write(str(server.server_address[1]))
    os.rename(sys.argv[1] + '.part', sys.argv[1])
    server.serve_forever()


if __name__ == '__main__':
    main()
