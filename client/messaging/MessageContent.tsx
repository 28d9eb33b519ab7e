import { memo, useMemo, type MouseEvent } from 'react';
import { useCurrentUserId } from '../foundation/session/store';
import { useLocale } from '../foundation/i18n';
import { emptyList, useServerStore } from '../foundation/stores';
import type { Member, Role } from '../foundation/records';
import { requestExternalLinkOpen } from './externalLink';
import { tokenizeLinks } from './links';
import { splitMentionParts } from './mentions';
import { rowExtension } from './rowExtensions';

export function openLinkFromClick(event: MouseEvent<HTMLAnchorElement>, url: string, title: string) {
  event.preventDefault();
  event.stopPropagation();
  requestExternalLinkOpen(url, title);
}

function LinkedText({ text, prefix }: { text: string; prefix: string }) {
  const parts = tokenizeLinks(text, prefix);
  return (
    <>
      {parts.map((part) =>
        part.type === 'url' ? (
          <a
            key={part.key}
            className="message-inline-link"
            href={part.url}
            target="_blank"
            rel="noopener noreferrer"
            onClick={(event) => openLinkFromClick(event, part.url, part.value)}
            onAuxClick={(event) => openLinkFromClick(event, part.url, part.value)}
          >
            {part.value}
          </a>
        ) : (
          <span key={part.key}>{part.value}</span>
        ),
      )}
    </>
  );
}

export interface MessageContentProps {
  content: string;
  /** Mentions decoded to pills (on by default). */
  mentions?: boolean;
  /** Server whose members and roles label the mentions; none outside servers. */
  serverId?: string | null;
}

/** Message text with mention pills and links that ask before leaving the app. */
export const MessageContent = memo(function MessageContent({ content, mentions = true, serverId = null }: MessageContentProps) {
  const { locale } = useLocale();
  const selfId = useCurrentUserId();
  const members = useServerStore((s) => (serverId ? s.members[serverId] : undefined) ?? emptyList<Member>());
  const roles = useServerStore((s) => (serverId ? s.roles[serverId] : undefined) ?? emptyList<Role>());
  const parts = useMemo(
    () => (mentions ? splitMentionParts(content, members, roles, locale) : [{ key: 'text:0', kind: 'text' as const, text: content }]),
    [content, mentions, members, roles, locale],
  );
  return (
    <span className="message-content">
      {parts.map((part) => {
        if (part.kind === 'text') return <LinkedText key={part.key} text={part.text} prefix={part.key} />;
        const style = part.colorHex ? { color: part.colorHex } : undefined;
        if (part.mentionType === 'user' && serverId) {
          return (
            <button
              key={part.key}
              type="button"
              className={part.id === selfId ? 'message-mention-pill is-self' : 'message-mention-pill'}
              style={style}
              data-user-id={part.id}
              onMouseDown={(event) => event.stopPropagation()}
              onClick={(event) => {
                event.stopPropagation();
                rowExtension('openMemberPopout')?.(part.id, event.currentTarget, 'message-mention');
              }}
            >
              @{part.label}
            </button>
          );
        }
        return (
          <span key={part.key} className={part.mentionType === 'user' && part.id === selfId ? 'message-mention-pill is-role is-self' : 'message-mention-pill is-role'} style={style}>
            @{part.label}
          </span>
        );
      })}
    </span>
  );
});
