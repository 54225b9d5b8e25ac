// The official TypeScript SDK's client as an agent starts `vantory --mcp` by default: its stdio transport
// without an environment of its own, so the server gets only what getDefaultEnvironment passes on (HOME,
// LOGNAME, PATH, SHELL, TERM, USER). Calls one tool (argv[3], by default status) with the arguments of
// the JSON object argv[4] (by default none) and prints what it answered as one JSON object:
// {"isError": …, "text": …}.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const executable = process.argv[2];
const tool = process.argv[3] ?? 'status';
const args = JSON.parse(process.argv[4] ?? '{}');
const transport = new StdioClientTransport({ command: executable, args: ['--mcp'], stderr: 'inherit' });
const client = new Client({ name: 'vantory-tests', version: '1.0.0' });
await client.connect(transport);
// The first call may start the application; the SDK's own limit of 60 s is left as it is.
const result = await client.callTool({ name: tool, arguments: args });
await client.close();
process.stdout.write(JSON.stringify({ isError: result.isError ?? false, text: result.content[0]?.text ?? '' }) + '\n');
