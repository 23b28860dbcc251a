// Public storage through the official client: the addresses it builds for public objects lead to the files,
// with the server's address filled in, and to plain 404 answers for what is not there.
import assert from 'node:assert/strict';

export const servers = { main: [] };

export const cases = [
  ['a public object is served at the address the client builds', async ({ main }) => {
    const { data } = main.client().storage.from('parlivo_public').getPublicUrl('downloads/appcast-macos.xml');
    assert.equal(data.publicUrl, `${main.url}/storage/v1/object/public/parlivo_public/downloads/appcast-macos.xml`);
    const response = await fetch(data.publicUrl);
    assert.equal(response.status, 200);
    assert.match(response.headers.get('content-type'), /^application\/xml/);
    const text = await response.text();
    assert.ok(text.includes('<rss'));
    assert.ok(text.includes(`${main.url}/storage/v1/object/public/parlivo_public/downloads/appcast-macos.xml`));
    assert.ok(!text.includes('@BACKEND_URL@'));
  }],

  ['images keep their bytes and type', async ({ main }) => {
    const { data } = main.client().storage.from('parlivo_public').getPublicUrl('demo/trattoria-aurora.png');
    const response = await fetch(data.publicUrl);
    assert.equal(response.status, 200);
    assert.equal(response.headers.get('content-type'), 'image/png');
    const bytes = Buffer.from(await response.arrayBuffer());
    assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  }],

  ['missing objects, other buckets and paths out of the folder answer 404', async ({ main }) => {
    const storage = main.client().storage;
    for (const [bucket, path] of [['parlivo_public', 'downloads/missing file ü.xml'], ['private', 'downloads/appcast-macos.xml']]) {
      const response = await fetch(storage.from(bucket).getPublicUrl(path).data.publicUrl);
      assert.equal(response.status, 404, `${bucket}/${path}`);
      assert.equal((await response.json()).error, 'not_found');
    }
    const escaped = await fetch(`${main.url}/storage/v1/object/public/parlivo_public/..%2F..%2Fjwt_secret`);
    assert.equal(escaped.status, 404);
    const written = await fetch(storage.from('parlivo_public').getPublicUrl('downloads/new.txt').data.publicUrl, { method: 'PUT', body: 'x' });
    assert.equal(written.status, 405);
  }],
];
