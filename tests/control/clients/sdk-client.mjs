// The official TypeScript SDK's client against `vantory --mcp`: the handshake, the tool list as the SDK
// validates it, a ping, every tool, an unknown tool, a method the server does not serve, and the server's
// own exit when the client closes its input. `node sdk-client.mjs <executable> <app>`: the app asked
// about by name is one the test runs; the machine's other apps are only listed. Prints what each tool
// answered as one JSON object; any failed check ends with status 1 and says why on standard error.
import assert from 'node:assert/strict';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const executable = process.argv[2];
const own = process.argv[3];
const transport = new StdioClientTransport({ command: executable, args: ['--mcp'], stderr: 'inherit' });
const client = new Client({ name: 'vantory-tests', version: '1.0.0' });
await client.connect(transport);

assert.equal(client.getServerVersion().name, 'vantory');
assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
assert.match(client.getInstructions(), /`status`/);

const { tools } = await client.listTools();
const names = ['status', 'list_apps', 'get_app', 'history', 'agents', 'alerts', 'quit_app'];
assert.deepEqual(tools.map(t => t.name), names);
assert.deepEqual(await client.ping(), {});

const text = result => {
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  return result.content[0].text;
};
const answers = {};
const call = async (name, args) => {
  const result = await client.callTool({ name, arguments: args });
  answers[name] = { isError: result.isError, text: text(result) };
  return answers[name];
};

for (const name of ['status', 'agents']) assert.equal((await call(name, {})).isError, false, name);
const apps = await call('list_apps', { sort: 'memory', limit: 5 });
assert.equal(apps.isError, false);
const listed = JSON.parse(apps.text);
assert.ok(Array.isArray(listed) && listed.length > 0, apps.text);
assert.equal((await call('get_app', { name: own })).isError, false, answers.get_app.text);
assert.equal((await call('history', { metric: 'cpu', span: '1h' })).isError, false);
assert.ok(Array.isArray(JSON.parse((await call('alerts', { limit: 3 })).text)));
await call('quit_app', { name: own });

const unknown = await client.callTool({ name: 'no_such_tool', arguments: {} });
assert.equal(unknown.isError, true);
answers.no_such_tool = { isError: unknown.isError, text: text(unknown) };

await assert.rejects(client.listResources(), error => error.code === -32601);

const child = transport._process;
const exited = new Promise(resolve => child.once('exit', (code, signal) => resolve({ code, signal })));
await client.close();
assert.deepEqual(await exited, { code: 0, signal: null });

process.stdout.write(JSON.stringify(answers) + '\n');
