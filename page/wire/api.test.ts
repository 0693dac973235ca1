import { describe, expect, test } from 'vitest';
import { Api, apiBase, apiHeaders, errorText, telegramAuth, type ApiAnswer, type FetchLike } from './api';

interface Call {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: RequestInit['body'];
}

/** A fetch that records each request and answers with the given status and body text. */
function fakeFetch(status = 200, body: string | null = '{}'): { fetch: FetchLike; calls: Call[] } {
  const calls: Call[] = [];
  const fetch: FetchLike = async (url, init) => {
    calls.push({
      url,
      method: init?.method ?? 'GET',
      headers: { ...(init?.headers as Record<string, string>) },
      body: init?.body,
    });
    return new Response(body, { status });
  };
  return { fetch, calls };
}

function failingFetch(message: string): FetchLike {
  return async () => {
    throw new TypeError(message);
  };
}

const SERVER = 'http://svc:8787';
const KEY = 'td_key';
const keyOnly = { 'X-API-Key': KEY };
const keyJson = { 'X-API-Key': KEY, 'Content-Type': 'application/json' };

function api(fetch: FetchLike, serverUrl = SERVER): Api {
  return new Api({ serverUrl, apiKey: KEY, fetch });
}

describe('base address and headers', () => {
  test.each([
    ['http://svc:8787', 'http://svc:8787/api/v1/bots'],
    ['https://svc/', 'https://svc//api/v1/bots'],
    ['https://svc/prefix', 'https://svc/prefix/api/v1/bots'],
  ])('server URL %s sends to %s', async (serverUrl, url) => {
    const { fetch, calls } = fakeFetch();
    await api(fetch, serverUrl).getBots();
    expect(calls[0].url).toBe(url);
  });

  test('an empty server URL sends to the page’s own origin', async () => {
    const { fetch, calls } = fakeFetch();
    await api(fetch, '').getBots();
    expect(apiBase('')).toBe(location.origin);
    expect(calls[0].url).toBe(location.origin + '/api/v1/bots');
  });

  test('headers', () => {
    expect(apiHeaders('k')).toEqual({ 'X-API-Key': 'k' });
    expect(apiHeaders('k', true)).toEqual({ 'X-API-Key': 'k', 'Content-Type': 'application/json' });
  });
});

describe('requests', () => {
  type Case = [string, (a: Api) => Promise<unknown>, string, string, Record<string, string>, unknown];
  test.each<Case>([
    ['getPending', (a) => a.getPending(), 'GET', '/api/v1/admin/pending', keyOnly, undefined],
    ['approve', (a) => a.approve('u1'), 'POST', '/api/v1/admin/approve', keyJson, '{"user_id":"u1"}'],
    ['reject', (a) => a.reject(5), 'POST', '/api/v1/admin/reject', keyJson, '{"user_id":5}'],
    ['getUsers', (a) => a.getUsers(), 'GET', '/api/v1/users', keyOnly, undefined],
    ['searchUsers', (a) => a.searchUsers('Ada L'), 'GET', '/api/v1/users?q=Ada%20L', keyOnly, undefined],
    [
      'getChannels carries Authorization and no key',
      (a) => a.getChannels(),
      'GET',
      '/api/v1/channels',
      { Authorization: 'Bearer ' + KEY },
      undefined,
    ],
    [
      'createChannel',
      (a) => a.createChannel({ name: 'room', type: 'private', description: 'about' }),
      'POST',
      '/api/v1/channels',
      keyJson,
      '{"name":"room","type":"private","description":"about"}',
    ],
    [
      'createChannel leaves out an empty description',
      (a) => a.createChannel({ name: 'room', type: 'public', description: '' }),
      'POST',
      '/api/v1/channels',
      keyJson,
      '{"name":"room","type":"public"}',
    ],
    [
      'updateChannel with a name',
      (a) => a.updateChannel('c/1', { name: 'new' }),
      'PATCH',
      '/api/v1/channels/c%2F1',
      keyJson,
      '{"name":"new"}',
    ],
    [
      'updateChannel with an empty description',
      (a) => a.updateChannel('c1', { description: '' }),
      'PATCH',
      '/api/v1/channels/c1',
      keyJson,
      '{"description":""}',
    ],
    ['createDm', (a) => a.createDm('u2'), 'POST', '/api/v1/dm', keyJson, '{"user_id":"u2"}'],
    ['getMembers', (a) => a.getMembers('ch-1_x'), 'GET', '/api/v1/members/ch-1_x', keyOnly, undefined],
    ['addMember', (a) => a.addMember('c1', 'u3'), 'POST', '/api/v1/members/c1', keyJson, '{"user_id":"u3"}'],
    [
      'removeMember sends a DELETE with a body',
      (a) => a.removeMember('c1', 'u3'),
      'DELETE',
      '/api/v1/members/c1',
      keyJson,
      '{"user_id":"u3"}',
    ],
    [
      'block',
      (a) => a.block('u4', 'unblock'),
      'POST',
      '/api/v1/block',
      keyJson,
      '{"target_id":"u4","action":"unblock"}',
    ],
    ['getBlocked', (a) => a.getBlocked(), 'GET', '/api/v1/blocked', keyOnly, undefined],
    [
      'getHistory without a cursor has no cursor parameter',
      (a) => a.getHistory('c1', { limit: 30 }),
      'GET',
      '/api/v1/channels/c1/messages?limit=30&direction=older',
      keyOnly,
      undefined,
    ],
    [
      'getHistory with an empty cursor has no cursor parameter',
      (a) => a.getHistory('c1', { limit: 50, cursor: '' }),
      'GET',
      '/api/v1/channels/c1/messages?limit=50&direction=older',
      keyOnly,
      undefined,
    ],
    [
      'getHistory with a cursor',
      (a) => a.getHistory('c1', { limit: 50, cursor: 'a+b/=' }),
      'GET',
      '/api/v1/channels/c1/messages?limit=50&direction=older&cursor=a%2Bb%2F%3D',
      keyOnly,
      undefined,
    ],
    [
      'deleteMessage',
      (a) => a.deleteMessage('c1', 42),
      'DELETE',
      '/api/v1/channels/c1/messages/42',
      keyOnly,
      undefined,
    ],
    ['getThread', (a) => a.getThread(7, 3), 'GET', '/api/v1/threads/7/3', keyOnly, undefined],
    [
      'search sends & and space as %26 and %20',
      (a) => a.search('tom & jerry', 'c 1'),
      'GET',
      '/api/v1/search?q=tom%20%26%20jerry&channel_id=c%201',
      keyOnly,
      undefined,
    ],
    [
      'search leaves the unreserved marks alone and encodes UTF-8',
      (a) => a.search("-_.!~*'()é", 'c'),
      'GET',
      "/api/v1/search?q=-_.!~*'()%C3%A9&channel_id=c",
      keyOnly,
      undefined,
    ],
    [
      'a lone surrogate in a query or an id goes out as the UTF-8 of U+FFFD',
      (a) => a.search('a\uD800', 'c\uDC00'),
      'GET',
      '/api/v1/search?q=a%EF%BF%BD&channel_id=c%EF%BF%BD',
      keyOnly,
      undefined,
    ],
    ['getPins', (a) => a.getPins('c1'), 'GET', '/api/v1/pins/c1', keyOnly, undefined],
    ['pin', (a) => a.pin('c1', 9), 'POST', '/api/v1/pins/c1', keyJson, '{"seq":9}'],
    ['unpin', (a) => a.unpin('c1', 9), 'DELETE', '/api/v1/pins/c1?seq=9', keyOnly, undefined],
    [
      'schedule',
      (a) => a.schedule({ channel_id: 'c1', content: 'later', send_at: 1_800_000_000 }),
      'POST',
      '/api/v1/scheduled',
      keyJson,
      '{"channel_id":"c1","content":"later","send_at":1800000000}',
    ],
    ['searchGifs', (a) => a.searchGifs('cat & dog'), 'GET', '/api/v1/gifs/search?q=cat%20%26%20dog&limit=20', keyOnly, undefined],
    ['trendingGifs', (a) => a.trendingGifs(), 'GET', '/api/v1/gifs/trending?limit=20', keyOnly, undefined],
    ['getBots', (a) => a.getBots(), 'GET', '/api/v1/bots', keyOnly, undefined],
    ['createBot', (a) => a.createBot('helper'), 'POST', '/api/v1/bots', keyJson, '{"name":"helper"}'],
    ['deleteBot', (a) => a.deleteBot('b 1'), 'DELETE', '/api/v1/bots/b%201', keyOnly, undefined],
    ['getVapidKey', (a) => a.getVapidKey(), 'GET', '/api/v1/push/vapid-key', keyOnly, undefined],
    [
      'pushSubscribe sends the subscription as given',
      (a) => a.pushSubscribe({ endpoint: 'https://push/x', keys: { p256dh: 'p', auth: 'a' } }),
      'POST',
      '/api/v1/push/subscribe',
      keyJson,
      '{"endpoint":"https://push/x","keys":{"p256dh":"p","auth":"a"}}',
    ],
    [
      'pushUnsubscribe',
      (a) => a.pushUnsubscribe('https://push/x'),
      'POST',
      '/api/v1/push/unsubscribe',
      keyJson,
      '{"endpoint":"https://push/x"}',
    ],
  ])('%s', async (_name, request, method, path, headers, body) => {
    const { fetch, calls } = fakeFetch();
    await request(api(fetch));
    expect(calls).toHaveLength(1);
    expect(calls[0].url).toBe(SERVER + path);
    expect(calls[0].method).toBe(method);
    expect(calls[0].headers).toEqual(headers);
    expect(calls[0].body).toEqual(body);
  });

  test('the Telegram login sends the widget’s user unchanged, with no key', async () => {
    const { fetch, calls } = fakeFetch(200, '{"api_key":"td_new","pending":false,"name":"Ada"}');
    const user = { id: 1, first_name: 'Ada', hash: 'h', auth_date: 2 };
    const answer = await telegramAuth('https://svc', user, fetch);
    expect(calls[0]).toEqual({
      url: 'https://svc/api/v1/auth/telegram',
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(user),
    });
    expect(answer).toEqual({ ok: true, status: 200, data: { api_key: 'td_new', pending: false, name: 'Ada' } });
  });
});

describe('error text', () => {
  test.each<[string, unknown, string | undefined, string | undefined]>([
    ['error as text', { error: 'name taken' }, 'fb', 'name taken'],
    ['error as a map with a message', { error: { message: 'no such user', code: 4 } }, 'fb', 'no such user'],
    ['error as a map without a message', { error: { code: 4 } }, 'fb', 'fb'],
    ['error as a number', { error: 4 }, 'fb', 'fb'],
    ['no error field', { message: 'elsewhere' }, 'fb', 'fb'],
    ['an array answer', ['x'], 'fb', 'fb'],
    ['null', null, 'fb', 'fb'],
    ['no fallback', {}, undefined, undefined],
  ])('%s', (_name, body, fallback, expected) => {
    expect(errorText(body, fallback)).toBe(expected);
  });
});

describe('answers', () => {
  type Case = [string, (a: Api) => Promise<ApiAnswer<unknown>>, number, string, ApiAnswer<unknown>];
  test.each<Case>([
    [
      'a history page with every field',
      (a) => a.getHistory('c', { limit: 30 }),
      200,
      '{"messages":[{"seq":1}],"next_cursor":"n1","has_more":true}',
      { ok: true, status: 200, data: { messages: [{ seq: 1 }], next_cursor: 'n1', has_more: true } },
    ],
    [
      'a history page with every field absent',
      (a) => a.getHistory('c', { limit: 30 }),
      200,
      '{}',
      { ok: true, status: 200, data: { messages: [], next_cursor: '', has_more: false } },
    ],
    [
      'a failed history page, not read',
      (a) => a.getHistory('c', { limit: 30 }),
      500,
      'oops',
      { ok: false, status: 500, data: { messages: [], next_cursor: '', has_more: false } },
    ],
    [
      'search results under messages',
      (a) => a.search('x', 'c'),
      200,
      '{"messages":[{"seq":1}],"results":[{"seq":2}]}',
      { ok: true, status: 200, data: [{ seq: 1 }] },
    ],
    [
      'search results under results when messages is absent',
      (a) => a.search('x', 'c'),
      200,
      '{"results":[{"seq":2}]}',
      { ok: true, status: 200, data: [{ seq: 2 }] },
    ],
    [
      'search results under results when messages is null',
      (a) => a.search('x', 'c'),
      200,
      '{"messages":null,"results":[{"seq":2}]}',
      { ok: true, status: 200, data: [{ seq: 2 }] },
    ],
    [
      'the channel fallback as an array',
      (a) => a.getChannels(),
      200,
      '[{"id":"a"}]',
      { ok: true, status: 200, data: [{ id: 'a' }] },
    ],
    [
      'the channel fallback that is not an array',
      (a) => a.getChannels(),
      200,
      '{"channels":[]}',
      { ok: true, status: 200, data: [] },
    ],
    [
      'a created channel under channel',
      (a) => a.createChannel({ name: 'n', type: 'public' }),
      200,
      '{"channel":{"id":"c9","name":"n"}}',
      { ok: true, status: 200, data: { id: 'c9', name: 'n' } },
    ],
    [
      'a created channel as the answer itself',
      (a) => a.createChannel({ name: 'n', type: 'public' }),
      201,
      '{"id":"c9","name":"n"}',
      { ok: true, status: 201, data: { id: 'c9', name: 'n' } },
    ],
    [
      'a created channel without an id is not used',
      (a) => a.createChannel({ name: 'n', type: 'public' }),
      200,
      '{"ok":true}',
      { ok: true, status: 200, data: undefined },
    ],
    [
      'a refused channel gives its error text',
      (a) => a.createChannel({ name: 'n', type: 'public' }),
      409,
      '{"error":"name taken"}',
      { ok: false, status: 409, data: undefined, error: 'name taken' },
    ],
    [
      'a refused channel without JSON gives no error text',
      (a) => a.createChannel({ name: 'n', type: 'public' }),
      502,
      '<html>bad gateway</html>',
      { ok: false, status: 502, data: undefined, error: undefined },
    ],
    [
      'a direct-message channel',
      (a) => a.createDm('u'),
      200,
      '{"id":"dm_1","other_user":"Bob"}',
      { ok: true, status: 200, data: { id: 'dm_1', other_user: 'Bob' } },
    ],
    [
      'a refused direct message gives the error map’s message',
      (a) => a.createDm('u'),
      404,
      '{"error":{"message":"no such user"}}',
      { ok: false, status: 404, data: { id: undefined, other_user: undefined }, error: 'no such user' },
    ],
    [
      'users found, read whatever the status',
      (a) => a.searchUsers('a'),
      403,
      '{"users":[{"id":"u"}]}',
      { ok: false, status: 403, data: [{ id: 'u' }] },
    ],
    [
      'a refused approval gives its error text',
      (a) => a.approve('u'),
      400,
      '{"error":"not pending"}',
      { ok: false, status: 400, data: undefined, error: 'not pending' },
    ],
    [
      'a refused pending list gives its error text',
      (a) => a.getPending(),
      403,
      '{"error":"Admins only"}',
      { ok: false, status: 403, data: [], error: 'Admins only' },
    ],
    [
      'a successful approval is not read',
      (a) => a.approve('u'),
      204,
      null as unknown as string,
      { ok: true, status: 204, data: undefined },
    ],
    [
      'bots and their count',
      (a) => a.getBots(),
      200,
      '{"bots":[{"id":"b"}],"count":1}',
      { ok: true, status: 200, data: { bots: [{ id: 'b' }], count: 1 } },
    ],
    // Entries that are not records are left out of every list of records, so no view trips on them.
    ...(
      [
        ['members', (a) => a.getMembers('c'), 'members'],
        ['users', (a) => a.getUsers(), 'users'],
        ['found users', (a) => a.searchUsers('x'), 'users'],
        ['pending registrations', (a) => a.getPending(), 'pending'],
        ['pins', (a) => a.getPins('c'), 'pins'],
        ['GIFs', (a) => a.trendingGifs(), 'results'],
      ] as Array<[string, (a: Api) => Promise<ApiAnswer<unknown>>, string]>
    ).map(([name, call, field]): Case => [
      `${name} without the entries that are not records`,
      call,
      200,
      `{"${field}":[null,{"id":"a"},"b",7,[1]]}`,
      { ok: true, status: 200, data: [{ id: 'a' }] },
    ]),
    [
      'bots that are not records are left out',
      (a) => a.getBots(),
      200,
      '{"bots":[null,{"id":"b"},"x"],"count":3}',
      { ok: true, status: 200, data: { bots: [{ id: 'b' }], count: 3 } },
    ],
    [
      'bots absent count as none',
      (a) => a.getBots(),
      200,
      '{}',
      { ok: true, status: 200, data: { bots: [], count: 0 } },
    ],
    [
      'a thread',
      (a) => a.getThread('c', 1),
      200,
      '{"parent":{"seq":1},"replies":[{"seq":2}]}',
      { ok: true, status: 200, data: { parent: { seq: 1 }, replies: [{ seq: 2 }] } },
    ],
    [
      'the VAPID key',
      (a) => a.getVapidKey(),
      200,
      '{"public_key":"BPk"}',
      { ok: true, status: 200, data: 'BPk' },
    ],
    [
      'a failed status-only request is not read',
      (a) => a.block('u', 'block'),
      500,
      'not json',
      { ok: false, status: 500, data: undefined },
    ],
  ])('%s', async (_name, request, status, body, expected) => {
    const { fetch } = fakeFetch(status, body);
    await expect(request(api(fetch))).resolves.toEqual(expected);
  });

  test.each<[string, (a: Api) => Promise<unknown>, number, string]>([
    ['a success that is not JSON, where it is read', (a) => a.getPins('c'), 200, 'not json'],
    ['a failure without JSON, where the error text is shown', (a) => a.createDm('u'), 400, 'not json'],
    ['a failed deletion without JSON', (a) => a.deleteMessage('c', 1), 500, '<html>'],
    ['a created channel whose success is not JSON', (a) => a.createChannel({ name: 'n', type: 'public' }), 200, 'x'],
  ])('%s counts as no answer', async (_name, request, status, body) => {
    const { fetch } = fakeFetch(status, body);
    await expect(request(api(fetch))).rejects.toThrow();
  });

  test('no answer at all rejects with the failure', async () => {
    await expect(api(failingFetch('Failed to fetch')).getPins('c')).rejects.toThrow('Failed to fetch');
    await expect(telegramAuth('', {}, failingFetch('refused'))).rejects.toThrow('refused');
  });

  test.each<[string, number, string, ApiAnswer<unknown> | 'rejects']>([
    ['a refusal with an error', 401, '{"error":"bad hash"}', { ok: false, status: 401, data: {}, error: 'bad hash' }],
    ['a refusal without an error', 401, '{}', { ok: false, status: 401, data: {}, error: undefined }],
    ['an answer that is not JSON', 200, '<html>', 'rejects'],
    ['a pending account', 200, '{"pending":true}', { ok: true, status: 200, data: { pending: true } }],
  ])('Telegram login: %s', async (_name, status, body, expected) => {
    const { fetch } = fakeFetch(status, body);
    const answer = telegramAuth('', {}, fetch);
    if (expected === 'rejects') await expect(answer).rejects.toThrow();
    else await expect(answer).resolves.toEqual(expected);
  });
});
